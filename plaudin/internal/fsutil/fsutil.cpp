#include "plaudin/internal/fsutil/fsutil.h"

#include "filepath/filepath.h"
#include "platform/env.h"
#include "platform/files.h"

namespace plaudin::fsutil {

bool Exists(const std::string& path) {
  if (path.empty()) return false;
  return platform::Stat(path).has_value();
}

namespace {

// HomeDrive and HomePath joined by Windows rules, else UserProfile as it stands. A bare drive
// stays bare ("C:", not the "C:." that cleaning gives), so that "~\x" becomes "C:\x".
std::string homeDir() {
  namespace w = filepath::windows;
  std::string drive = platform::Getenv("HomeDrive");
  std::string path = platform::Getenv("HomePath");
  std::string home;
  if (path.empty() && !drive.empty() && w::VolumeNameLen(drive) == drive.size()) {
    home = w::FromSlash(drive);
  } else {
    home = w::Join({drive, path});
  }
  if (home.empty()) home = platform::Getenv("UserProfile");
  return home;
}

}  // namespace

std::string Expand(const std::string& path) {
  if (path.empty() || path[0] != '~') return path;
  std::string home = homeDir();
  if (home.empty()) return path;
  return home + path.substr(1);
}

}  // namespace plaudin::fsutil
