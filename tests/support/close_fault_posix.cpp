#include "support/close_fault.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

extern "C" int __real_close(int fd);

namespace testsupport {
namespace {

std::string g_path;

// The name under which the system knows the file: its folder resolved, since the descriptor's
// link in /proc names the resolved path.
std::string resolved(const std::string& path) {
  size_t s = path.find_last_of('/');
  std::string dir = s == std::string::npos ? "." : path.substr(0, s == 0 ? 1 : s);
  char buf[PATH_MAX];
  if (realpath(dir.c_str(), buf) == nullptr) return path;
  std::string d = buf;
  return (d == "/" ? "" : d) + "/" + path.substr(s + 1);
}

bool targeted(int fd) {
  if (g_path.empty()) return false;
  char buf[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  return n > 0 && std::string(buf, static_cast<size_t>(n)) == resolved(g_path);
}

}  // namespace

CloseFailure::CloseFailure(std::string path) { g_path = std::move(path); }
CloseFailure::~CloseFailure() { g_path.clear(); }

}  // namespace testsupport

extern "C" int __wrap_close(int fd) {
  const bool fail = testsupport::targeted(fd);
  int r = __real_close(fd);
  if (fail && r == 0) {
    errno = EIO;
    return -1;
  }
  return r;
}
