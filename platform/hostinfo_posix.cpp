#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "ascii/ascii.h"
#include "platform/hostinfo.h"

namespace platform::hostinfo {

namespace {

std::string unquote(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return v;
}

}  // namespace

Host QueryHost() {
  Host h;
  struct utsname u;
  if (::uname(&u) == 0) {
    h.os = ascii::Lower(u.sysname);
    h.kernelVersion = u.release;
  }
  std::ifstream in("/etc/os-release");
  std::string line;
  std::string like;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string val = unquote(line.substr(eq + 1));
    if (key == "ID") h.platform = val;
    else if (key == "ID_LIKE") like = val;
    else if (key == "VERSION_ID") h.platformVersion = val;
  }
  if (!like.empty()) h.family = like.substr(0, like.find(' '));
  else h.family = h.platform;
  // Debian keeps its point release in a file of its own.
  if (h.platform == "debian") {
    std::ifstream dv("/etc/debian_version");
    std::string v;
    if (std::getline(dv, v) && !v.empty()) h.platformVersion = v;
  }
  return h;
}

std::vector<std::string> QueryProcessors(std::chrono::milliseconds) {
  std::vector<std::string> out;
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) != 0) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string v = line.substr(colon + 1);
    size_t b = v.find_first_not_of(" \t");
    out.push_back(b == std::string::npos ? "" : v.substr(b));
  }
  return out;
}

Memory QueryMemory() {
  Memory m;
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t kb = 0;
  std::string unit;
  bool total = false, avail = false;
  while (in >> key >> kb) {
    std::getline(in, unit);
    if (key == "MemTotal:") {
      m.total = kb * 1024;
      total = true;
    } else if (key == "MemAvailable:") {
      m.available = kb * 1024;
      avail = true;
    }
  }
  m.ok = total && avail;
  return m;
}

}  // namespace platform::hostinfo
