// Facts about the host for the start-up banner. No query reports a failure: each gives what it
// could read and leaves the rest empty.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::hostinfo {

struct Host {
  std::string os;               // "windows", "linux", ...
  std::string kernelVersion;    // empty on Windows
  std::string platform;         // "Microsoft Windows 10 Pro", "debian", ...
  std::string family;           // "Standalone Workstation", "debian", ...
  std::string platformVersion;  // "10.0.19045 Build 19045", "12.5", ...
};

struct Memory {
  bool ok = false;
  uint64_t total = 0;      // bytes
  uint64_t available = 0;  // bytes
};

Host QueryHost();
// The model names of the processors in the order the system lists them; empty when the query
// fails or does not answer within `limit` (a late answer is dropped).
std::vector<std::string> QueryProcessors(std::chrono::milliseconds limit);
Memory QueryMemory();

// The rules of the Windows facts, as plain functions.
// "Microsoft " in front unless the name begins with "Microsoft"; " " and the service pack when
// one could be read (an empty one still adds the blank).
std::string WindowsPlatformName(const std::string& productName, const std::string* csdVersion);
// 1, 2, 3 give the product type's name; anything else an empty text.
std::string WindowsProductType(unsigned productType);
std::string WindowsVersion(unsigned major, unsigned minor, unsigned build);

// Runs the query on a thread of its own and waits at most `limit` for it; a late answer is
// dropped and the thread ends by itself.
std::vector<std::string> WithTimeLimit(std::function<std::vector<std::string>()> query,
                                       std::chrono::milliseconds limit);

}  // namespace platform::hostinfo
