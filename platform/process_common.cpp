#include "ascii/ascii.h"
#include "platform/process.h"
#include "unicode/unicode.h"

namespace platform {

using error::Error;
using error::Result;

Error ExitError(uint32_t code) { return Error::New("exit status " + std::to_string(code)); }

std::string QuotePath(std::string_view path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

namespace cmdline {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Backslashes count only before a quote: there they are doubled, elsewhere they stay as they are.
// `quote` is what stands for an inner double quote.
void appendQuoted(std::string& out, std::string_view arg, std::string_view quote,
                  bool escapePercent) {
  out.push_back('"');
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      out.push_back(c);
      continue;
    }
    if (c == '"') {
      out.append(backslashes, '\\');
      out += quote;
    } else if (c == '%' && escapePercent) {
      // "%cd:~,%" is an empty substring of a variable that is always set; it keeps the percent
      // sign from pairing with a later one into a variable reference.
      out += "%%cd:~,%";
    } else {
      out.push_back(c);
    }
    backslashes = 0;
  }
  out.append(backslashes, '\\');
  out.push_back('"');
}

}  // namespace

Result<std::string> QuoteArg(std::string_view arg) {
  if (arg.find('\0') != std::string_view::npos) {
    return error::Fail(Error::New("argument holds a NUL character"));
  }
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(arg);
  }
  std::string out;
  appendQuoted(out, arg, "\\\"", false);
  return out;
}

Result<std::string> ProgramLine(std::string_view program, const std::vector<std::string>& args) {
  // The first word of a command line ends at the next quote whatever precedes it, so a quote in
  // the program's path cannot be written at all.
  if (program.find_first_of(std::string_view("\"\0", 2)) != std::string_view::npos) {
    return error::Fail(Error::New("program path holds a double quote or NUL character"));
  }
  std::string out = "\"";
  out += program;
  out += '"';
  for (const std::string& a : args) {
    auto q = QuoteArg(a);
    if (!q) return q;
    out += ' ';
    out += *q;
  }
  return out;
}

Result<std::string> BatchLine(std::string_view cmdExe, std::string_view script,
                              const std::vector<std::string>& args) {
  if (script.find('"') != std::string_view::npos || script.empty() || script.back() == '\\') {
    return error::Fail(Error::New("batch file path holds a double quote or ends in a backslash"));
  }
  for (unsigned char c : script) {
    if (isControl(c)) {
      return error::Fail(Error::New("batch file path holds a control character"));
    }
  }
  for (size_t i = 0; i < args.size(); ++i) {
    for (unsigned char c : args[i]) {
      if (isControl(c)) {
        // The value itself may be secret; name the argument by its place only.
        return error::Fail(Error::New("argument " + std::to_string(i + 1) +
                                      " holds a line break or another control character, which "
                                      "cmd.exe cannot pass on literally"));
      }
    }
  }
  std::string out = "\"";
  out += cmdExe;
  out += "\" /e:ON /v:OFF /d /c \"";
  appendQuoted(out, script, "\"\"", true);
  for (const std::string& a : args) {
    out += ' ';
    appendQuoted(out, a, "\"\"", true);
  }
  // cmd.exe strips the first and the last quote of a /c command.
  out += '"';
  // Beyond its limit the interpreter cuts the line short or refuses it, and the value would be
  // lost without a failure.
  const size_t units = unicode::Utf16Length(out);
  if (units > kCmdLineLimit) {
    return error::Fail(Error::New("command line of " + std::to_string(units) +
                                  " characters is too long for the command interpreter (at most " +
                                  std::to_string(kCmdLineLimit) + ")"));
  }
  return out;
}

bool IsBatchFile(std::string_view path) {
  if (path.size() < 4) return false;
  std::string_view ext = path.substr(path.size() - 4);
  return ascii::EqualFold(ext, ".bat") || ascii::EqualFold(ext, ".cmd");
}

}  // namespace cmdline

}  // namespace platform
