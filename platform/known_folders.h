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
// the Users folder and the user's profile folder, as far as they can be found: Windows asks
// the known-folder API first and falls back to the environment, POSIX has only the
// environment. Folders that cannot be found are left out.
std::vector<SystemFolder> SystemFolders();

// The environment's answer alone (SystemRoot, ProgramFiles, ProgramFiles(x86), ProgramData,
// USERPROFILE and its parent), for the rows the known-folder API cannot give.
std::vector<SystemFolder> SystemFoldersFromEnvironment();

}  // namespace platform
