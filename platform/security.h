// Access lists and owners of files and folders. On Windows an access list is given as the DACL
// part of an SDDL text; the POSIX build keeps no access lists, only owners.
#pragma once

#include <functional>
#include <string>

#include "error/error.h"

namespace platform {

// Sets the DACL of `sddl` ("D:P(A;OICI;FA;;;SY)...") on the path. `protect` cuts the path off
// from what its parent passes down, and the system propagates the list's inherited entries to
// everything below. Failure: "SetNamedSecurityInfo PATH: reason". POSIX: success, nothing changed.
error::Error SetAccessList(const std::string& path, const std::string& sddl, bool protect);

// Who owns a file: `id` is the SID as text on Windows ("S-1-5-32-544"), the uid in decimal on
// POSIX; `name` is the account's name for messages ("BUILTIN\Administrators", "root"), the id
// itself when the name cannot be looked up.
struct FileOwner {
  std::string id;
  std::string name;
};

// The owner of the path, links followed. Failure: "GetNamedSecurityInfo PATH: reason" on
// Windows, "stat PATH: reason" on POSIX.
error::Result<FileOwner> Owner(const std::string& path);

// True for an owner that may put programs where the elevated installer runs them: on Windows
// SYSTEM, Administrators, TrustedInstaller or the user running this process; on POSIX root or
// the effective user. An id that does not parse is not trusted.
bool IsTrustedOwner(const FileOwner& owner);
// Those owners, as a message names them.
extern const char* const kTrustedOwners;

// Replace the system's calls, so that tests can record the lists set and answer other owners;
// an empty function restores the real call.
using AccessListCall = std::function<error::Error(const std::string& path, const std::string& sddl, bool protect)>;
using OwnerQuery = std::function<error::Result<FileOwner>(const std::string& path)>;
void SetAccessListCallForTesting(AccessListCall call);
void SetOwnerQueryForTesting(OwnerQuery query);

}  // namespace platform
