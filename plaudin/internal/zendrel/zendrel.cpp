#include "plaudin/internal/zendrel/zendrel.h"

#include <cstdint>

#include "filepath/filepath.h"
#include "plaudin/internal/fsutil/fsutil.h"
#include "strfmt/strfmt.h"

namespace plaudin::zendrel {

using error::Error;

namespace {

// Fixed before any handle exists, so every handle sees the same relative path.
const std::string kScript = filepath::Join("Scripts", "zendrel.bat");

bool IsSpace(uint32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes one UTF-8 sequence at `i`; a malformed one reads as U+FFFD of one byte.
uint32_t Decode(const std::string& s, size_t i, size_t* len) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  *len = 1;
  if (n == 0 || i + n > s.size()) return b < 0x80 ? b : 0xFFFD;
  uint32_t c = n == 1 ? b : b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char x = static_cast<unsigned char>(s[i + k]);
    if ((x & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (x & 0x3F);
  }
  *len = n;
  return c;
}

Error Cause(const error::Result<platform::ProcessResult>& r) {
  if (!r) return r.error();
  if (r->exit_code != 0) return platform::ExitError(r->exit_code);
  return {};
}

}  // namespace

std::string Mask(const std::string& text) {
  // A malformed byte counts as a character of its own, so no byte of a value goes unmasked.
  std::string out;
  for (size_t i = 0, len = 0; i < text.size(); i += len) {
    Decode(text, i, &len);
    out.push_back('*');
  }
  return out;
}

std::string TrimSpace(const std::string& text) {
  size_t begin = text.size();
  size_t end = 0;
  for (size_t i = 0, len = 0; i < text.size(); i += len) {
    if (!IsSpace(Decode(text, i, &len))) {
      if (begin == text.size()) begin = i;
      end = i + len;
    }
  }
  return begin < end ? text.substr(begin, end - begin) : std::string();
}

std::string Zendrel::Path() const { return filepath::Join(prefix, kScript); }

bool Zendrel::Exists() const { return fsutil::Exists(Path()); }

platform::Command Zendrel::Command(std::vector<std::string> args) const {
  return platform::Command{.path = Path(), .args = std::move(args)};
}

ConfigValue Zendrel::GetConfig(const std::string& key, const std::string& def) const {
  platform::Command cmd = Command({"config", key});
  cmd.out = platform::OutMode::kCapture;
  cmd.err = platform::ErrMode::kDrain;
  auto r = platform::Run(cmd);
  if (Error cause = Cause(r)) {
    return {def, error::Wrap(cause, strfmt::Sprintf("failed to get zendrel config %s", key.c_str()))};
  }
  return {TrimSpace(r->output), {}};
}

Error Zendrel::SetConfig(const std::string& key, const std::string& value) const {
  Error cause = Cause(platform::Run(Command({"config", key, value})));
  if (!cause) return {};
  const std::string shown = key == kKeyToken ? Mask(value) : value;
  return error::Wrap(cause, strfmt::Sprintf("failed to set zendrel config %s=%s", key.c_str(), shown.c_str()));
}

Error Zendrel::InstallService() const {
  return error::Wrap(Cause(platform::Run(Command({"service", "install"}))),
                     "failed to install zendrel service/daemon");
}

Error Zendrel::UninstallService() const {
  return error::Wrap(Cause(platform::Run(Command({"service", "uninstall"}))),
                     "failed to uninstall zendrel service/daemon");
}

}  // namespace plaudin::zendrel
