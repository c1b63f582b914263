// The messages of captured log lines, as the tests compare them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Each line's message, without the date, time and source place before its first ": ".
inline std::vector<std::string> LogMessages(std::string_view log) {
  std::vector<std::string> m;
  for (size_t start = 0; start < log.size();) {
    size_t nl = log.find('\n', start);
    std::string_view line = log.substr(start, nl - start);
    size_t at = line.find(": ");
    m.emplace_back(at == std::string_view::npos ? line : line.substr(at + 2));
    start = nl == std::string_view::npos ? log.size() : nl + 1;
  }
  return m;
}

}  // namespace testsupport
