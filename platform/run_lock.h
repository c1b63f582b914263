// A machine-wide lock that one process at a time can hold, until it releases the lock or ends
// (also when it is killed). Windows: a mutex NAME\lock in the private namespace NAME whose
// boundary holds the Administrators group, so that only an elevated administrator can make,
// hold or break it; where the system has no private namespaces (Wine), the mutex Global\NAME,
// which runs in other sessions see too. POSIX: flock on NAME.lock in $TMPDIR (/tmp when unset),
// which lets a test choose a place of its own.
#pragma once

#include <string>

#include "error/error.h"

namespace platform {

#ifdef _WIN32
struct NamespaceCalls;
#endif

// The failure of a lock whose name another program holds with an object that is no lock; a kind
// of its own, apart from the installer's.
inline constexpr error::Kind kLockNameTaken = 100;

class RunLock {
 public:
  RunLock() = default;
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // True when the lock is now held by this object, false when another holder has it. A lock
  // whose last holder ended without releasing it is taken over. Fails when the lock cannot be
  // made or looked at; a name that an object of another kind holds fails with the kind
  // kLockNameTaken and a text that says so. The lock is never handed to child processes.
  error::Result<bool> TryAcquire(const std::string& name);

 private:
  bool held_ = false;
#ifdef _WIN32
  void* handle_ = nullptr;
  void* namespace_ = nullptr;
  const NamespaceCalls* calls_ = nullptr;  // those that opened namespace_
#else
  int fd_ = -1;
#endif
};

}  // namespace platform
