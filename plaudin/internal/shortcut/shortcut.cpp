#include "plaudin/internal/shortcut/shortcut.h"

#include "filepath/filepath.h"
#include "platform/files.h"
#include "platform/process.h"

namespace plaudin::shortcut {

std::string Quote(std::string_view text) {
  // U+2018..U+201B are E2 80 98..9B in UTF-8.
  std::string out = "'";
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\'') {
      out += "''";
      continue;
    }
    if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && text[i + 2] >= '\x98' &&
        text[i + 2] <= '\x9B') {
      std::string_view q = text.substr(i, 3);
      out += q;
      out += q;
      i += 2;
      continue;
    }
    out += c;
  }
  out += '\'';
  return out;
}

std::string Script(std::string_view path, std::string_view command, std::string_view icon) {
  std::string args = "-Command \"";
  args += command;
  args += "\" ";
  std::string s = "$link = (New-Object -ComObject WScript.Shell).CreateShortcut(" + Quote(path) + "); ";
  s += "$link.TargetPath = " + Quote("powershell") + "; ";
  s += "$link.Arguments = " + Quote(args) + "; ";
  if (!icon.empty()) s += "$link.IconLocation = " + Quote(icon) + "; ";
  s += "$link.Save()";
  return s;
}

namespace {

std::string g_powerShell;

}  // namespace

void SetPowerShellForTesting(std::string path) { g_powerShell = std::move(path); }

error::Error Create(const std::string& path, const std::string& command, const std::string& icon) {
  std::string dir = filepath::Dir(path);
  if (error::Error err = platform::MkdirAll(dir, 0755)) return error::Wrap(err, "failed to create " + dir);

  auto fail = [&](error::Error err) { return error::Wrap(err, "failed to create shortcut " + path); };
  // The system's own, by its full path: a folder on PATH may be one that users can write.
  auto program = g_powerShell.empty() ? platform::SystemProgram(kPowerShell) : g_powerShell;
  if (!program) return fail(program.error());
  platform::Command cmd;
  cmd.path = *program;
  cmd.args = {"-ExecutionPolicy", "Bypass", "-NoLogo", "-NoProfile", "-NonInteractive", "-Command",
              Script(path, command, icon)};
  cmd.out = platform::OutMode::kNull;
  cmd.err = platform::ErrMode::kNull;
  auto res = platform::Run(cmd);
  if (!res) return fail(res.error());
  if (res->exitCode != 0) return fail(platform::ExitError(res->exitCode));
  return {};
}

}  // namespace plaudin::shortcut
