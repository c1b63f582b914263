// Who may change and read the installation folder. The installer runs elevated and the product's
// service loads what lies there with system rights, so only SYSTEM and Administrators may change
// it; etc holds the access token and var the backups of etc, so users may not even read those.
#pragma once

#include <string>

#include "error/error.h"

namespace plaudin {

// The prefix's list, inherited by everything below it.
inline constexpr const char* kPrefixAccessList = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// The list of the folders that hold secrets.
inline constexpr const char* kPrivateAccessList = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// The folders below the prefix that take kPrivateAccessList.
inline constexpr const char* kPrivateFolders[] = {"etc", "var"};

// Sets a protected list on the path; the failure wrapped with "failed to protect PATH".
error::Error protectFolder(const std::string& path, const char* sddl);

// Creates the prefix with its missing parents, each created folder with the prefix's list before
// anything goes into it, and sets the prefix's list on a prefix that existed. A failure to create
// is wrapped with "failed to create PREFIX".
error::Error createPrefix(const std::string& prefix);

// The private list on each of kPrivateFolders, made when missing.
error::Error protectPrivateFolders(const std::string& prefix);

// Before the control script of an existing installation runs elevated: the prefix, Scripts and
// the script must be owned by a trusted owner (platform::IsTrustedOwner). Success when there is
// no script, since then nothing runs. The refusal names the path and its owner.
error::Error checkOwners(const std::string& prefix);

}  // namespace plaudin
