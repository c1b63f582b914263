// A machine-wide lock that one process at a time can hold, until it releases the lock or ends
// (also when it is killed). Windows: a named mutex in the Global namespace, so that runs in other
// sessions see it too. POSIX: flock on NAME.lock in $TMPDIR (/tmp when unset), which lets a test
// choose a place of its own.
#pragma once

#include <string>

#include "error/error.h"

namespace platform {

class RunLock {
 public:
  RunLock() = default;
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // True when the lock is now held by this object, false when another holder has it. A lock
  // whose last holder ended without releasing it is taken over. Fails when the lock cannot be
  // made or looked at. The lock is never handed to child processes.
  error::Result<bool> TryAcquire(const std::string& name);

 private:
  bool held_ = false;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace platform
