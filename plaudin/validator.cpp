// The text validators of the host, the token, the port and the protocol, and the check of the
// values a run starts with.
#include "plaudin/validator.h"

#include <cstdint>
#include <vector>

#include "plaudin/internal/zendrel/zendrel.h"
#include "plaudin/plaudin.h"
#include "strfmt/strfmt.h"
#include "unicode/unicode.h"

namespace plaudin {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t i = s.find(sep, start);
    if (i == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, i - start));
    start = i + 1;
  }
}

// One or more digits, any number of leading zeros, value at most max.
bool decimalAtMost(std::string_view s, uint32_t max, uint32_t* value) {
  if (s.empty()) return false;
  uint32_t v = 0;
  for (char c : s) {
    if (!isDigit(c)) return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
    if (v > max) return false;
  }
  if (value) *value = v;
  return true;
}

bool isIPv4(std::string_view s) {
  auto parts = split(s, '.');
  if (parts.size() != 4) return false;
  for (auto p : parts) {
    if (!decimalAtMost(p, 255, nullptr)) return false;
  }
  return true;
}

bool isHexGroup(std::string_view g) {
  if (g.empty()) return false;
  uint32_t v = 0;
  for (char c : g) {
    if (!isHex(c)) return false;
    v = v * 16 + static_cast<uint32_t>(hexValue(c));
    if (v > 0xFFFF) return false;
  }
  return true;
}

// Counts the 16-bit groups of a colon-separated run; the last element may be a dotted IPv4
// address (two groups) when allowIPv4 is set. -1 when the run is malformed.
int countGroups(std::string_view run, bool allowIPv4) {
  if (run.empty()) return 0;
  auto parts = split(run, ':');
  int n = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (allowIPv4 && i + 1 == parts.size() && parts[i].find('.') != std::string_view::npos) {
      if (!isIPv4(parts[i])) return -1;
      n += 2;
    } else if (isHexGroup(parts[i])) {
      n += 1;
    } else {
      return -1;
    }
  }
  return n;
}

bool isIPv6(std::string_view s) {
  size_t dc = s.find("::");
  if (dc == std::string_view::npos) return countGroups(s, true) == 8;
  if (s.find("::", dc + 1) != std::string_view::npos) return false;
  int left = countGroups(s.substr(0, dc), false);
  int right = countGroups(s.substr(dc + 2), true);
  if (left < 0 || right < 0) return false;
  return left + right <= 7;
}

bool isLabelStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_';
}

bool isLabelChar(char c) { return isLabelStart(c) || c == '-'; }

bool isLabel(std::string_view l) {
  if (l.empty() || l.size() > 63 || !isLabelStart(l[0])) return false;
  for (char c : l) {
    if (!isLabelChar(c)) return false;
  }
  return true;
}

}  // namespace

bool isPrintable(std::string_view s) { return unicode::IsPrintable(s); }

bool isFilePath(std::string_view s) { return !s.empty() && isPrintable(s); }

bool isToken(std::string_view s) {
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E) return false;
  }
  return true;
}

bool isWebsocketProtocol(std::string_view s) { return s == "ws" || s == "wss"; }

bool isIPAddress(std::string_view s) { return isIPv4(s) || isIPv6(s); }

bool isDNSName(std::string_view s) {
  if (s.empty()) return false;
  size_t dots = 0;
  for (char c : s) dots += c == '.';
  if (s.size() - dots > 255) return false;
  // One trailing dot or underscore may follow the last label.
  bool trailerUsed = false;
  if (s.back() == '.') {
    s.remove_suffix(1);
    trailerUsed = true;
  }
  auto labels = split(s, '.');
  for (size_t i = 0; i < labels.size(); ++i) {
    std::string_view l = labels[i];
    if (isLabel(l)) continue;
    bool last = i + 1 == labels.size();
    if (last && !trailerUsed && l.size() > 1 && l.back() == '_' && isLabel(l.substr(0, l.size() - 1))) {
      continue;
    }
    return false;
  }
  return true;
}

error::Error validateToken(const std::string& s) {
  if (!isToken(s)) {
    return error::Error::New(strfmt::Sprintf("'%s' is not valid token", zendrel::Mask(s).c_str()));
  }
  return {};
}

error::Error validateHost(const std::string& s) {
  if (!isIPAddress(s) && !isDNSName(s)) {
    return error::Error::New(strfmt::Sprintf("'%s' is not valid host", s.c_str()));
  }
  return {};
}

error::Error validatePort(const std::string& s) {
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  uint32_t v = 0;
  if (negative || !decimalAtMost(digits, 65535, &v) || v == 0) {
    return error::Error::New(strfmt::Sprintf("'%s' is not valid port", s.c_str()));
  }
  return {};
}

error::Error validateProtocol(const std::string& s) {
  if (!isWebsocketProtocol(s)) {
    return error::Error::New(strfmt::Sprintf("'%s' is not valid protocol", s.c_str()));
  }
  return {};
}

error::Error Plaudin::validateOptions() {
  struct Check {
    const std::string* value;
    bool always;
    error::Error (*validator)(const std::string&);
    const char* wrap;
  };
  const Check checks[] = {
      {&prefix_, true, validatePrefix, "invalid prefix"},
      {&config_->Token, false, validateToken, "invalid token"},
      {&config_->Host, false, validateHost, "invalid host"},
      {&config_->Port, false, validatePort, "invalid port"},
      {&config_->Protocol, false, validateProtocol, "invalid protocol"},
  };
  for (const Check& c : checks) {
    if (!c.always && c.value->empty()) continue;
    if (auto err = c.validator(*c.value)) return error::Wrap(err, c.wrap);
  }
  return {};
}

}  // namespace plaudin
