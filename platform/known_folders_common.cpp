#include "filepath/filepath.h"
#include "platform/env.h"
#include "platform/known_folders.h"

namespace platform {

std::vector<SystemFolder> SystemFoldersFromEnvironment() {
  std::vector<SystemFolder> out;
  auto add = [&out](const char* what, const std::string& path) {
    if (!path.empty()) out.push_back({what, path});
  };
  std::string root = Getenv("SystemRoot");
  if (root.empty()) root = Getenv("windir");
  add("Windows", root);
  if (!root.empty()) add("System32", filepath::Join(root, "System32"));
  add("Program Files", Getenv("ProgramFiles"));
  add("Program Files (x86)", Getenv("ProgramFiles(x86)"));
  add("ProgramData", Getenv("ProgramData"));
  std::string profile = Getenv("USERPROFILE");
  if (!profile.empty()) {
    std::string users = filepath::Dir(profile);
    if (users != profile) add("Users", users);
  }
  add("the user's profile", profile);
  if (!root.empty()) add("SysWOW64", filepath::Join(root, "SysWOW64"));
  add("Common Files", Getenv("CommonProgramFiles"));
  add("Common Files (x86)", Getenv("CommonProgramFiles(x86)"));
  add("Public", Getenv("PUBLIC"));
  return out;
}

}  // namespace platform
