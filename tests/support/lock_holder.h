// A run lock held on a thread of its own, as another run would hold it. The test's own thread
// cannot stand for that holder: on Windows the thread that owns a mutex may take it again.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/run_lock.h"

namespace testsupport {

class LockHolder {
 public:
  // Returns once the holder has tried to take the lock.
  explicit LockHolder(const std::string& name);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool Taken() const { return taken_; }
  // The holder gives the lock back, and its thread ends.
  void Release() { finish(true); }
  // The holder's thread ends without giving the lock back, as a killed run does.
  void Abandon() { finish(false); }

 private:
  void finish(bool release);

  std::unique_ptr<platform::RunLock> lock_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool tried_ = false;
  bool taken_ = false;
  int order_ = 0;  // 1: release, 2: abandon
  std::thread thread_;
};

}  // namespace testsupport
