#include "platform/hostinfo.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "strfmt/strfmt.h"

namespace platform::hostinfo {

std::string WindowsPlatformName(const std::string& productName, const std::string* csdVersion) {
  std::string name = productName;
  if (name.rfind("Microsoft", 0) != 0) name = "Microsoft " + name;
  if (csdVersion != nullptr) name += " " + *csdVersion;
  return name;
}

std::string WindowsProductType(unsigned productType) {
  switch (productType) {
    case 1:
      return "Standalone Workstation";
    case 2:
      return "Server (Domain Controller)";
    case 3:
      return "Server";
    default:
      return "";
  }
}

std::string WindowsVersion(unsigned major, unsigned minor, unsigned build) {
  return strfmt::Sprintf("%u.%u.%u Build %u", major, minor, build, build);
}

std::vector<std::string> WithTimeLimit(std::function<std::vector<std::string>()> query,
                                       std::chrono::milliseconds limit) {
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::vector<std::string> result;
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, query = std::move(query)] {
    std::vector<std::string> r = query();
    std::lock_guard<std::mutex> lock(shared->mu);
    shared->result = std::move(r);
    shared->done = true;
    shared->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(shared->mu);
  if (!shared->cv.wait_for(lock, limit, [&] { return shared->done; })) return {};
  return shared->result;
}

}  // namespace platform::hostinfo
