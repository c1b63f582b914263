#include <windows.h>
// clang-format off
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include "platform/known_folders.h"
#include "platform/windows/wide.h"

namespace platform {

namespace {

std::string knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path) out = Narrow(path);
  CoTaskMemFree(path);
  return out;
}

}  // namespace

std::vector<SystemFolder> SystemFolders() {
  struct Known {
    const char* what;
    const KNOWNFOLDERID* id;
  };
  static const Known known[] = {
      {"Windows", &FOLDERID_Windows},
      {"System32", &FOLDERID_System},
      {"Program Files", &FOLDERID_ProgramFiles},
      {"Program Files (x86)", &FOLDERID_ProgramFilesX86},
      {"ProgramData", &FOLDERID_ProgramData},
      {"Users", &FOLDERID_UserProfiles},
      {"the user's profile", &FOLDERID_Profile},
  };
  std::vector<SystemFolder> fallback = SystemFoldersFromEnvironment();
  std::vector<SystemFolder> out;
  for (const Known& k : known) {
    std::string path = knownFolder(*k.id);
    if (path.empty()) {
      for (const SystemFolder& f : fallback) {
        if (f.what == k.what) path = f.path;
      }
    }
    if (!path.empty()) out.push_back({k.what, path});
  }
  return out;
}

}  // namespace platform
