#include <windows.h>

#include "platform/files.h"
#include "platform/run_lock.h"
#include "platform/windows/wide.h"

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
  std::wstring wide = Widen(full);
  HANDLE h = CreateMutexW(nullptr, FALSE, wide.c_str());
  if (h == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
    // Either the mutex exists and grants this account less than all access, or this account
    // may not create objects in the Global namespace. Asking for what the lock needs tells which.
    h = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, wide.c_str());
    if (h == nullptr) {
      // It exists, made by a run under an account whose mutex this one may not use.
      if (GetLastError() == ERROR_ACCESS_DENIED) return false;
      SetLastError(ERROR_ACCESS_DENIED);
    }
  }
  if (h == nullptr) return error::Fail(error::Error::New("create mutex " + full + ": " + LastErrorText()));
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
