#include <windows.h>
// clang-format off
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <userenv.h>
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

// The profile that new users' profiles are copied from; no known folder names it.
std::string defaultProfile() {
  DWORD size = 0;
  GetDefaultUserProfileDirectoryW(nullptr, &size);
  if (size == 0) return {};
  std::wstring path(size, L'\0');
  if (!GetDefaultUserProfileDirectoryW(path.data(), &size)) return {};
  path.resize(wcsnlen(path.c_str(), path.size()));
  return Narrow(path);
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
      {"SysWOW64", &FOLDERID_SystemX86},
      {"Common Files", &FOLDERID_ProgramFilesCommon},
      {"Common Files (x86)", &FOLDERID_ProgramFilesCommonX86},
      {"Public", &FOLDERID_Public},
      {"the default profile", nullptr},
  };
  std::vector<SystemFolder> fallback = SystemFoldersFromEnvironment();
  std::vector<SystemFolder> out;
  for (const Known& k : known) {
    std::string path = k.id ? knownFolder(*k.id) : defaultProfile();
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
