#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filepath/filepath.h"
#include "platform/files.h"

namespace platform {

using error::Error;
using error::Result;

std::string LastErrorText() { return std::strerror(errno); }

Error SysError(std::string_view op, std::string_view path) {
  return Error::New(std::string(op) + " " + std::string(path) + ": " + LastErrorText());
}

Error SysError2(std::string_view op, std::string_view oldpath, std::string_view newpath) {
  return Error::New(std::string(op) + " " + std::string(oldpath) + " " + std::string(newpath) + ": " +
                    LastErrorText());
}

namespace {

FileInfo fromStat(const struct stat& st) {
  FileInfo fi;
  if (S_ISREG(st.st_mode)) fi.type = FileType::kRegular;
  else if (S_ISDIR(st.st_mode)) fi.type = FileType::kDirectory;
  else if (S_ISLNK(st.st_mode)) fi.type = FileType::kSymlink;
  else fi.type = FileType::kOther;
  fi.size = static_cast<uint64_t>(st.st_size);
  fi.mode = st.st_mode & 07777;
  fi.mtime = st.st_mtime;
  return fi;
}

FileId idOf(const struct stat& st) {
  return FileId{.volume = static_cast<uint64_t>(st.st_dev), .index = static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

Result<FileInfo> Stat(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return error::Fail(SysError("stat", path));
  return fromStat(st);
}

Result<FileInfo> Lstat(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return error::Fail(SysError("lstat", path));
  return fromStat(st);
}

bool File::IsOpen() const { return handle_ >= 0; }

Result<size_t> File::Read(void* buf, size_t n) {
  for (;;) {
    ssize_t got = ::read(static_cast<int>(handle_), buf, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    return error::Fail(SysError("read", name_));
  }
}

Error File::Write(std::string_view data) {
  while (!data.empty()) {
    ssize_t put = ::write(static_cast<int>(handle_), data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return SysError("write", name_);
    }
    data.remove_prefix(static_cast<size_t>(put));
  }
  return {};
}

Error File::Close() {
  if (handle_ < 0) return {};
  int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(fd) != 0) return SysError("close", name_);
  return {};
}

Error File::Sync() {
  if (::fsync(static_cast<int>(handle_)) != 0) return SysError("sync", name_);
  return {};
}

Result<FileId> File::Id() const {
  struct stat st;
  if (::fstat(static_cast<int>(handle_), &st) != 0) return error::Fail(SysError("stat", name_));
  return idOf(st);
}

bool SameName(std::string_view a, std::string_view b) { return a == b; }

std::string PathKey(std::string path) { return path; }

uint32_t WritableFileMode(uint32_t mode) { return mode; }

Result<File> OpenFile(const std::string& path, unsigned flags, uint32_t mode) {
  int f = 0;
  if ((flags & kReadWrite) == kReadWrite) f = O_RDWR;
  else if (flags & kWrite) f = O_WRONLY;
  else f = O_RDONLY;
  if (flags & kCreate) f |= O_CREAT;
  // A file of its own is truncated only once it is known to be one.
  if ((flags & kTruncate) && !(flags & kOwnFile)) f |= O_TRUNC;
  if (flags & kExclusive) f |= O_EXCL;
  if (flags & kOwnFile) f |= O_NOFOLLOW;
  f |= O_CLOEXEC;
  int fd = ::open(path.c_str(), f, static_cast<mode_t>(mode));
  if (fd < 0 && errno == ELOOP && (flags & kOwnFile)) return error::Fail(NotOwnFileError(path));
  if (fd < 0) return error::Fail(SysError("open", path));
  if (flags & kOwnFile) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
      ::close(fd);
      return error::Fail(NotOwnFileError(path));
    }
    if ((flags & kTruncate) && ::ftruncate(fd, 0) != 0) {
      Error e = SysError("truncate", path);
      ::close(fd);
      return error::Fail(e);
    }
  }
  File file;
  file.name_ = path;
  file.handle_ = fd;
  return file;
}

Error MkdirAll(const std::string& path, uint32_t mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    errno = ENOTDIR;
    return SysError("mkdir", path);
  }
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') end--;
  size_t slash = end;
  while (slash > 0 && path[slash - 1] != '/') slash--;
  if (slash > 1) {
    if (Error e = MkdirAll(path.substr(0, slash - 1), mode)) return e;
  }
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    int saved = errno;
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    errno = saved;
    return SysError("mkdir", path);
  }
  return {};
}

Error Remove(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return {};
  int e1 = errno;
  if (::rmdir(path.c_str()) == 0) return {};
  if (errno != ENOTDIR) e1 = errno;
  errno = e1;
  return SysError("remove", path);
}

Error RemoveAll(const std::string& path) {
  if (path.empty()) return {};
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return SysError("lstat", path);
  }
  if (S_ISDIR(st.st_mode)) {
    auto entries = ReadDir(path);
    if (!entries) return entries.error();
    for (const DirEntry& e : *entries) {
      if (Error err = RemoveAll(path + "/" + e.name)) return err;
    }
  }
  return Remove(path);
}

Result<std::vector<DirEntry>> ReadDir(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return error::Fail(SysError("open", path));
  std::vector<DirEntry> out;
  errno = 0;
  while (struct dirent* de = ::readdir(d)) {
    std::string name = de->d_name;
    if (name == "." || name == "..") continue;
    DirEntry e;
    e.name = name;
    struct stat st;
    if (::fstatat(dirfd(d), de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) e.info = fromStat(st);
    out.push_back(std::move(e));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

Error Symlink(const std::string& target, const std::string& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) return SysError2("symlink", target, link);
  return {};
}

Error Link(const std::string& oldpath, const std::string& newpath) {
  if (::link(oldpath.c_str(), newpath.c_str()) != 0) return SysError2("link", oldpath, newpath);
  return {};
}

Error Rename(const std::string& oldpath, const std::string& newpath) {
  if (::renameat2(AT_FDCWD, oldpath.c_str(), AT_FDCWD, newpath.c_str(), RENAME_NOREPLACE) != 0) {
    return SysError2("rename", oldpath, newpath);
  }
  return {};
}

Result<std::string> Getwd() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return error::Fail(SysError("getwd", "."));
  return std::string(buf);
}

Error Chdir(const std::string& path) {
  if (::chdir(path.c_str()) != 0) return SysError("chdir", path);
  return {};
}

Result<std::string> Abs(const std::string& path) {
  if (filepath::posix::IsAbs(path)) return filepath::posix::Clean(path);
  auto wd = Getwd();
  if (!wd) return wd;
  return filepath::posix::Join({*wd, path});
}

Result<FileId> FolderId(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return error::Fail(SysError("open", path));
  return idOf(st);
}

Result<std::string> FinalPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return error::Fail(SysError("open", path));
  std::string out = real;
  std::free(real);
  return out;
}

Result<std::string> VolumeRoot(const std::string& path) {
  auto final = FinalPath(path);
  if (!final) return error::Fail(final.error());
  std::string dir = *final;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return error::Fail(SysError("open", dir));
  // The mount point: the highest folder above that is still on the same device.
  while (dir != "/") {
    std::string parent = filepath::posix::Dir(dir);
    struct stat pst;
    if (::stat(parent.c_str(), &pst) != 0 || pst.st_dev != st.st_dev) break;
    dir = parent;
  }
  return dir;
}

}  // namespace platform
