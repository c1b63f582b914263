/*
 * Stands between the program and the C library's calls that change files, and refuses those that
 * would land outside one folder. Under the linker's --wrap option, calls to open, mkdir and the
 * like reach the __wrap_ functions, which ask allowed() and go on to the __real_ ones if it
 * agrees. Arm sets the folder and clears the record, Disarm lets everything through again, and
 * Violation then tells what was refused in between.
 */
#include "fuzz/write_guard.h"

#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
int __real_openat(int dirfd, const char* path, int flags, ...);
int __real_creat(const char* path, mode_t mode);
int __real_mkdir(const char* path, mode_t mode);
int __real_symlink(const char* target, const char* linkpath);
int __real_link(const char* oldpath, const char* newpath);
int __real_rename(const char* oldpath, const char* newpath);
int __real_unlink(const char* path);
int __real_rmdir(const char* path);
int __real_chmod(const char* path, mode_t mode);
int __real_truncate(const char* path, off_t length);
}

namespace fuzzguard {
namespace {

bool armed = false;
std::string root;
std::string violation;

std::string dirOf(const std::string& p) {
  size_t s = p.find_last_of('/');
  if (s == std::string::npos) return ".";
  if (s == 0) return "/";
  return p.substr(0, s);
}

// A relative path counts from the working directory or, for openat, from the folder behind dirfd,
// whose path Linux gives as a link under /proc/self/fd.
std::string absolute(const std::string& p, int dirfd) {
  if (!p.empty() && p[0] == '/') return p;
  std::string base;
  if (dirfd == AT_FDCWD) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return p;
    base = cwd;
  } else {
    char buf[PATH_MAX];
    std::string fdlink = "/proc/self/fd/" + std::to_string(dirfd);
    ssize_t n = readlink(fdlink.c_str(), buf, sizeof buf - 1);
    if (n < 0) return p;
    base.assign(buf, static_cast<size_t>(n));
  }
  return base + "/" + p;
}

// Where a change of path would land: its folder resolved, and with follow set the last part
// too while it is a symbolic link. Empty when the folder does not exist, since the call then
// changes nothing.
std::string landing(std::string p, bool follow) {
  // The limit of 40 hops ends the walk when links form a cycle.
  for (int hops = 0; follow && hops < 40; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char buf[PATH_MAX];
    ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
    if (n < 0) break;
    std::string target(buf, static_cast<size_t>(n));
    // A relative target counts from the link's own folder: /t/s/a pointing to ../x becomes
    // /t/s/../x, which the code below resolves to /t/x.
    p = !target.empty() && target[0] == '/' ? target : dirOf(p) + "/" + target;
  }
  size_t s = p.find_last_of('/');
  std::string base = s == std::string::npos ? p : p.substr(s + 1);
  char resolved[PATH_MAX];
  // These endings name a folder rather than an entry in one, so the whole path is resolved. Left
  // as text, /t/s/.. would seem to lie below /t/s.
  if (base.empty() || base == "." || base == "..") {
    if (realpath(p.c_str(), resolved) == nullptr) return {};
    return resolved;
  }
  if (realpath(dirOf(p).c_str(), resolved) == nullptr) return {};
  std::string dir = resolved;
  return dir == "/" ? "/" + base : dir + "/" + base;
}

bool allowed(const char* call, const char* path, bool follow, int dirfd = AT_FDCWD) {
  if (!armed || path == nullptr) return true;
  std::string at = landing(absolute(path, dirfd), follow);
  // The slash after root keeps a sibling such as /t/s2 from passing as part of /t/s. Root itself
  // passes too, so that it can be created.
  if (at.empty() || at == root || at.compare(0, root.size() + 1, root + "/") == 0) return true;
  // Only the first refusal is kept, though later ones still fail.
  if (violation.empty()) violation = std::string(call) + " " + path + " (lands at " + at + ")";
  errno = EACCES;
  return false;
}

// O_RDONLY is zero and has no bit to test, so plain reads go unguarded.
bool writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

mode_t modeArg(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

}  // namespace

// The folder must be given as an absolute path with its links resolved, since it is compared as
// text with resolved paths.
void Arm(const std::string& r) {
  root = r;
  violation.clear();
  armed = true;
}

// The record stays readable until the next Arm.
void Disarm() { armed = false; }

const std::string& Violation() { return violation; }

}  // namespace fuzzguard

using fuzzguard::allowed;

extern "C" {

int __wrap_open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = fuzzguard::modeArg(flags, ap);
  va_end(ap);
  // With O_NOFOLLOW the kernel does not go through a final link, so the link's own place is judged
  // instead of its target's.
  if (fuzzguard::writes(flags) && !allowed("open", path, !(flags & O_NOFOLLOW))) return -1;
  return __real_open(path, flags, mode);
}

int __wrap_open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = fuzzguard::modeArg(flags, ap);
  va_end(ap);
  if (fuzzguard::writes(flags) && !allowed("open64", path, !(flags & O_NOFOLLOW))) return -1;
  return __real_open64(path, flags, mode);
}

int __wrap_openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = fuzzguard::modeArg(flags, ap);
  va_end(ap);
  if (fuzzguard::writes(flags) && !allowed("openat", path, !(flags & O_NOFOLLOW), dirfd)) return -1;
  return __real_openat(dirfd, path, flags, mode);
}

int __wrap_creat(const char* path, mode_t mode) {
  if (!allowed("creat", path, true)) return -1;
  return __real_creat(path, mode);
}

int __wrap_mkdir(const char* path, mode_t mode) {
  if (!allowed("mkdir", path, false)) return -1;
  return __real_mkdir(path, mode);
}

// Only the place of the new link is judged, and its target may point anywhere: a later open that
// follows the link is judged by where it leads.
int __wrap_symlink(const char* target, const char* linkpath) {
  if (!allowed("symlink", linkpath, false)) return -1;
  return __real_symlink(target, linkpath);
}

// A hard link to a file outside would let a later overwrite change that file.
int __wrap_link(const char* oldpath, const char* newpath) {
  if (!allowed("link", oldpath, false) || !allowed("link", newpath, false)) return -1;
  return __real_link(oldpath, newpath);
}

// Both ends are judged, as a rename takes a name away from one folder and puts it into another.
int __wrap_rename(const char* oldpath, const char* newpath) {
  if (!allowed("rename", oldpath, false) || !allowed("rename", newpath, false)) return -1;
  return __real_rename(oldpath, newpath);
}

int __wrap_unlink(const char* path) {
  if (!allowed("unlink", path, false)) return -1;
  return __real_unlink(path);
}

int __wrap_rmdir(const char* path) {
  if (!allowed("rmdir", path, false)) return -1;
  return __real_rmdir(path);
}

// chmod follows a final link, so the file it leads to is the one judged.
int __wrap_chmod(const char* path, mode_t mode) {
  if (!allowed("chmod", path, true)) return -1;
  return __real_chmod(path, mode);
}

int __wrap_truncate(const char* path, off_t length) {
  if (!allowed("truncate", path, true)) return -1;
  return __real_truncate(path, length);
}

}  // extern "C"
