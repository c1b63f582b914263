#include "support/lock_holder.h"

namespace testsupport {

LockHolder::LockHolder(const std::string& name) : lock_(std::make_unique<platform::RunLock>()) {
  thread_ = std::thread([this, name] {
    auto got = lock_->TryAcquire(name);
    std::unique_lock<std::mutex> l(mu_);
    taken_ = got && *got;
    tried_ = true;
    cv_.notify_all();
    cv_.wait(l, [this] { return order_ != 0; });
    if (order_ == 1) lock_.reset();
  });
  std::unique_lock<std::mutex> l(mu_);
  cv_.wait(l, [this] { return tried_; });
}

void LockHolder::finish(bool release) {
  {
    std::lock_guard<std::mutex> l(mu_);
    if (order_ == 0) order_ = release ? 1 : 2;
    cv_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

LockHolder::~LockHolder() { finish(true); }

}  // namespace testsupport
