// Who may change and read the installation folder. The installer runs elevated and the product's
// service loads what lies there with system rights, so only SYSTEM and Administrators may change
// it; etc holds the access token and var the backups of etc, so users may not even read those.
#pragma once

#include <string>

#include "error/error.h"

namespace plaudin {

// The prefix's list, inherited by everything below it, with Administrators as its owner.
inline constexpr const char* kPrefixAccessList = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// The list of the folders that hold secrets.
inline constexpr const char* kPrivateAccessList = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// The folders below the prefix that take kPrivateAccessList.
inline constexpr const char* kPrivateFolders[] = {"etc", "var"};

// Sets a protected list, and its owner, on the path; the failure wrapped with "failed to protect
// PATH".
error::Error protectFolder(const std::string& path, const char* sddl);

// Every existing folder from the volume root down to the prefix's parent by the trust rule for
// parents, and the prefix too when it exists. The refusal names the folder, who and the right,
// and what to do.
error::Error judgeAbove(const std::string& prefix);

// Before anything is read from the prefix, run in it or written to it: every existing folder from
// the volume root down to the prefix's parent must pass the trust rule for parents. An existing
// prefix must pass it too; it then gets its list and owner, and what the control chain runs is
// checked with everything below Scripts and env (zendrel::Zendrel::CheckTree), so nothing a user
// could change is ever run; so is the rest of the prefix, which the run writes to. The refusal
// names the folder, who and the right, and what to do.
error::Error securePrefix(const std::string& prefix);

// Creates the prefix's missing parents and the prefix itself, each with the prefix's list from
// the moment it exists, once what exists of them passes judgeAbove. A failure is wrapped with "failed to create
// PREFIX".
error::Error createPrefix(const std::string& prefix);

// The private folder below the prefix: made with the private list when missing, given it when
// it exists. A failure to make it is wrapped with "failed to create PATH".
error::Error closePrivateFolder(const std::string& path);

// closePrivateFolder for each of kPrivateFolders.
error::Error closePrivateFolders(const std::string& prefix);

}  // namespace plaudin
