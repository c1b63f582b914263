// Access lists and owners of files and folders, and the rule by which the elevated installer
// trusts a path. On Windows an access list is given as SDDL text; the POSIX build keeps no
// access lists, and judges owners and mode bits instead.
#pragma once

#include <functional>
#include <string>

#include "error/error.h"

namespace platform {

// Sets the list of `sddl` ("O:BAD:P(A;OICI;FA;;;SY)...") on the path, and its owner when the text
// names one. `protect` cuts the path off from what its parent passes down, and the system
// propagates the list's inherited entries to everything below. Failure: "SetNamedSecurityInfo
// PATH: reason". POSIX: success, nothing changed.
error::Error SetAccessList(const std::string& path, const std::string& sddl, bool protect);

// Creates one folder whose parent exists, with the owner and list of `sddl` from its first
// moment, so that nobody can use it before it is closed. A folder that exists already is a
// failure: someone else made it. Failure: "mkdir PATH: reason". POSIX: the mode 0755, the text
// unused.
error::Error CreateFolder(const std::string& path, const std::string& sddl);

// What the installer is about to trust a path for.
enum class TrustUse {
  // It is run, or holds what is run: nobody but a trusted owner may change it.
  kRun,
  // A folder above an installation: nobody else may rename it or change its owner or list, nor
  // replace what lies in it. Adding entries is allowed, as ProgramData allows it.
  kParent,
};

// Why a path is not safe: who holds which right on it. An empty `who` means that it is safe.
struct Distrust {
  std::string who;    // "BUILTIN\Users (S-1-5-32-545)", "user mallory (uid 1001)"
  std::string right;  // "ownership", "WRITE_DAC", "FILE_DELETE_CHILD", "write (mode 0775)", ...
  bool safe() const { return who.empty(); }
  // "PATH is owned by WHO" or "WHO has RIGHT on PATH".
  std::string Text(const std::string& path) const;
};

// The rule over the path as the system describes it. Windows: the owner is trusted; no allow entry
// that applies to the path itself gives any other SID a right that changes it (for kParent only
// delete, WRITE_DAC, WRITE_OWNER and FILE_DELETE_CHILD count); a null list fails; a reparse
// point is safe only when it and its target are. POSIX: the owner is trusted and neither group
// nor others may write, but to a folder with the sticky bit; a symbolic link and its target are
// judged alike. Failure: the path cannot be read ("open PATH: reason", "lstat PATH: reason").
error::Result<Distrust> JudgePath(const std::string& path, TrustUse use);

#ifdef _WIN32
// The same rule over one file's or folder's security descriptor (a PSECURITY_DESCRIPTOR), as the
// system query of JudgePath applies it to each descriptor it reads.
Distrust JudgeDescriptor(const void* sd, bool folder, TrustUse use);
// JudgeDescriptor over a descriptor given as SDDL text. Failure: the text does not parse.
error::Result<Distrust> JudgeSddl(const std::string& sddl, bool folder, TrustUse use);
#endif

// Replace the system's calls, so that tests can record the lists set and the folders made, and
// answer for paths that the test platform cannot give away; an empty function restores the
// real call.
using AccessListCall = std::function<error::Error(const std::string& path, const std::string& sddl, bool protect)>;
using CreateFolderCall = std::function<error::Error(const std::string& path, const std::string& sddl)>;
using TrustQuery = std::function<error::Result<Distrust>(const std::string& path, TrustUse use)>;
void SetAccessListCallForTesting(AccessListCall call);
void SetCreateFolderCallForTesting(CreateFolderCall call);
void SetTrustQueryForTesting(TrustQuery query);

}  // namespace platform
