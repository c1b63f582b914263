#include <windows.h>

#include "platform/files.h"
#include "platform/run_lock.h"
#include "platform/wide.h"

namespace platform {

RunLock::~RunLock() {
  if (handle_ == nullptr) return;
  // A mutex is released by the thread that owns it; the system releases it at the process's end.
  if (held_) ReleaseMutex(static_cast<HANDLE>(handle_));
  CloseHandle(static_cast<HANDLE>(handle_));
}

error::Result<bool> RunLock::TryAcquire(const std::string& name) {
  if (held_) return true;
  std::string full = "Global\\" + name;
  // Not inheritable: a program that the run starts must not keep the lock after the run.
  HANDLE h = CreateMutexW(nullptr, FALSE, Widen(full).c_str());
  if (h == nullptr) {
    // Made by a run under an account whose mutex this one may not open: that run is going on.
    if (GetLastError() == ERROR_ACCESS_DENIED) return false;
    return error::Fail(error::Error::New("create mutex " + full + ": " + LastErrorText()));
  }
  switch (WaitForSingleObject(h, 0)) {
    case WAIT_OBJECT_0:
    // The last owner ended without releasing it (killed, or ended at the console): the run it
    // belonged to is over, and the mutex is ours now.
    case WAIT_ABANDONED:
      handle_ = h;
      held_ = true;
      return true;
    case WAIT_TIMEOUT:
      CloseHandle(h);
      return false;
    default: {
      error::Error err = error::Error::New("wait for mutex " + full + ": " + LastErrorText());
      CloseHandle(h);
      return error::Fail(err);
    }
  }
}

}  // namespace platform
