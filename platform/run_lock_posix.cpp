#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "filepath/filepath.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/run_lock.h"

namespace platform {

RunLock::~RunLock() {
  // Closing the only descriptor of the open file releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

error::Result<bool> RunLock::TryAcquire(const std::string& name) {
  if (held_) return true;
  std::string dir = Getenv("TMPDIR");
  if (dir.empty()) dir = "/tmp";
  std::string path = filepath::Join(dir, name + ".lock");
  // A shared temporary folder: never follow a link planted under this name.
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return error::Fail(SysError("open", path));
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    int err = errno;
    if (err == EINTR) continue;
    ::close(fd);
    if (err == EWOULDBLOCK) return false;
    errno = err;
    return error::Fail(SysError("lock", path));
  }
  fd_ = fd;
  held_ = true;
  return true;
}

}  // namespace platform
