#include "plaudin/internal/zendrel/zendrel.h"

#include <cstdint>

#include "filepath/filepath.h"
#include "platform/files.h"
#include "platform/security.h"
#include "plaudin/internal/fsutil/fsutil.h"
#include "strfmt/strfmt.h"
#include "unicode/unicode.h"

namespace plaudin::zendrel {

using error::Error;

namespace {

// Fixed before any handle exists, so every handle sees the same relative path.
const std::string kScript = filepath::Join("Scripts", "zendrel.bat");

bool isSpace(uint32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

Error judge(const std::string& path, const std::string& prefix) {
  auto verdict = platform::JudgePath(path, platform::TrustUse::kRun);
  if (!verdict) return verdict.error();
  if (verdict->safe()) return {};
  return Error::New(
      strfmt::Sprintf("%s, so nothing is run from %s; remove that folder, or take ownership of it with "
                      "everything in it and remove that right, then retry",
                      verdict->Text(path).c_str(), prefix.c_str()));
}

// Everything below the folder; a link is judged with its target but not followed further. The
// folder's listing tells what each entry is, which spares a query of its own for each of
// thousands of files.
Error judgeBelow(const std::string& folder, const std::string& prefix) {
  auto entries = platform::ReadDir(folder);
  if (!entries) return entries.error();
  for (const platform::DirEntry& e : *entries) {
    const std::string path = filepath::Join(folder, e.name);
    if (Error err = judge(path, prefix)) return err;
    if (e.info.IsDir()) {
      if (Error err = judgeBelow(path, prefix)) return err;
    }
  }
  return {};
}

Error causeOf(const error::Result<platform::ProcessResult>& r) {
  if (!r) return r.error();
  if (r->exitCode != 0) return platform::ExitError(r->exitCode);
  return {};
}

// Starts the chain only when what it runs passed the trust rule just before.
error::Result<platform::ProcessResult> run(const Zendrel& z, const platform::Command& cmd) {
  if (Error e = z.Check()) return error::Fail(e);
  return platform::Run(cmd);
}

}  // namespace

std::string Mask(std::string_view text) {
  // A byte that belongs to no character gets an asterisk of its own, so no byte goes unmasked.
  std::string out;
  while (!text.empty()) {
    size_t n;
    unicode::Decode(text, &n);
    out.push_back('*');
    text.remove_prefix(n);
  }
  return out;
}

std::string TrimSpace(const std::string& text) {
  size_t begin = text.size();
  size_t end = 0;
  for (size_t i = 0, len = 0; i < text.size(); i += len) {
    if (!isSpace(unicode::Decode(std::string_view(text).substr(i), &len))) {
      if (begin == text.size()) begin = i;
      end = i + len;
    }
  }
  return begin < end ? text.substr(begin, end - begin) : std::string();
}

std::string Zendrel::Path() const { return filepath::Join(prefix, kScript); }

bool Zendrel::Exists() const { return fsutil::Exists(Path()); }

platform::Command Zendrel::Command(std::vector<std::string> args) const {
  // The chain must run the installation that this handle names and nothing that the installer's
  // environment or working folder points at: the control script takes ZENDREL_HOME when it is
  // set, and cmd.exe looks for programs in its working folder first unless told not to.
  auto abs = platform::Abs(prefix.empty() ? "." : prefix);
  const std::string home = abs ? *abs : filepath::Clean(prefix);
  return platform::Command{.path = Path(),
                           .args = std::move(args),
                           .env = {{"ZENDREL_HOME", home}, {"NoDefaultCurrentDirectoryInExePath", "1"}},
                           .dir = home};
}

Error Zendrel::Check() const {
  const std::string shown = prefix.empty() ? "." : prefix;
  const std::string scripts = filepath::Dir(Path());
  const std::string envScripts = filepath::Join(prefix, "env", "Scripts");
  for (const std::string& path : {scripts, Path(), filepath::Join(prefix, "env"), envScripts,
                                  filepath::Join(envScripts, "activate.bat"), filepath::Join(envScripts, "zendrel.exe")}) {
    // What does not exist runs nothing.
    if (!platform::Lstat(path)) continue;
    if (Error e = judge(path, shown)) return e;
  }
  return {};
}

Error Zendrel::CheckTree() const {
  // Scripts and env with all they hold: the paths of Check among them.
  for (const std::string& top : {filepath::Dir(Path()), filepath::Join(prefix, "env")}) {
    if (Error e = CheckTreeAt(top, prefix)) return e;
  }
  return {};
}

Error CheckTreeAt(const std::string& top, const std::string& prefix) {
  const std::string shown = prefix.empty() ? "." : prefix;
  auto info = platform::Lstat(top);
  if (!info) return {};
  if (Error e = judge(top, shown)) return e;
  if (info->IsDir()) return judgeBelow(top, shown);
  return {};
}

ConfigValue Zendrel::GetConfig(const std::string& key, const std::string& def) const {
  platform::Command cmd = Command({"config", key});
  cmd.out = platform::OutMode::kCapture;
  cmd.err = platform::ErrMode::kDrain;
  auto r = run(*this, cmd);
  if (Error cause = causeOf(r)) {
    return {def, error::Wrap(cause, strfmt::Sprintf("failed to get zendrel config %s", key.c_str()))};
  }
  return {TrimSpace(r->output), {}};
}

Error Zendrel::SetConfig(const std::string& key, const std::string& value) const {
  Error cause = causeOf(run(*this, Command({"config", key, value})));
  if (!cause) return {};
  const std::string shown = key == kKeyToken ? Mask(value) : value;
  return error::Wrap(cause, strfmt::Sprintf("failed to set zendrel config %s=%s", key.c_str(), shown.c_str()));
}

Error Zendrel::InstallService() const {
  return error::Wrap(causeOf(run(*this, Command({"service", "install"}))), "failed to install zendrel service/daemon");
}

Error Zendrel::UninstallService() const {
  return error::Wrap(causeOf(run(*this, Command({"service", "uninstall"}))),
                     "failed to uninstall zendrel service/daemon");
}

}  // namespace plaudin::zendrel
