// The system's own folders, which no installation may take as its folder.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct SystemFolder {
  std::string what;  // "Windows", "System32", "Program Files", ...
  std::string path;
};

// The Windows folder and its System32, Program Files and Program Files (x86), ProgramData,
// the Users folder, the user's profile, SysWOW64, Common Files and Common Files (x86), Public and
// the default profile, in this order, as far as they can be found: Windows asks the system
// first and falls back to the environment, POSIX has only the environment. Folders that cannot
// be found are left out.
std::vector<SystemFolder> SystemFolders();

// The environment's answer alone (SystemRoot, ProgramFiles, ProgramFiles(x86), ProgramData,
// USERPROFILE and its parent, SystemRoot's SysWOW64, CommonProgramFiles,
// CommonProgramFiles(x86), PUBLIC), for the rows the system cannot give. No variable names the
// default profile.
std::vector<SystemFolder> SystemFoldersFromEnvironment();

}  // namespace platform
