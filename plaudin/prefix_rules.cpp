// The prefix rules of Windows: root, device and system folders, judged by name and, where the
// folder exists, by identity.
#include <string>
#include <vector>

#include "ascii/ascii.h"
#include "filepath/filepath.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "plaudin/validator.h"
#include "strfmt/strfmt.h"
#include "unicode/unicode.h"

namespace plaudin {

namespace {

namespace wfp = filepath::windows;

// cmd.exe cannot run a batch file or a program whose path reaches MAX_PATH.
constexpr size_t kMaxPath = 260;
// What the control chain runs below the prefix: the control script, the runtime's activation
// script and the agent.
constexpr std::string_view kControlChain[] = {
    "Scripts\\zendrel.bat",
    "env\\Scripts\\activate.bat",
    "env\\Scripts\\zendrel.exe",
};

constexpr std::string_view kWindowsFolder = "Windows";

constexpr std::string_view longestControlPath() {
  std::string_view longest;
  for (std::string_view p : kControlChain) {
    if (p.size() > longest.size()) longest = p;
  }
  return longest;
}

bool isDevicePath(std::string_view s) {
  return s.size() >= 4 && wfp::IsSeparator(s[0]) && wfp::IsSeparator(s[1]) && s[2] == '.' && wfp::IsSeparator(s[3]);
}

bool isVerbatim(std::string_view s) {
  return s.size() >= 4 && wfp::IsSeparator(s[0]) && wfp::IsSeparator(s[1]) && s[2] == '?' && wfp::IsSeparator(s[3]);
}

// Forms whose meaning the name and identity rules cannot judge: a verbatim path that is no drive
// or share path (a volume GUID, GLOBALROOT and the object names behind it), and a colon past the
// drive's, which opens a stream (C:\x:s, C:\Windows::$INDEX_ALLOCATION) instead of a folder.
bool isUnjudgeableForm(std::string_view s) {
  const std::string plain = plainPath(s);
  if (isVerbatim(plain) && !ascii::EqualFold(plain.substr(4, 4), "UNC\\")) return true;
  for (size_t i = 0; i + 10 <= plain.size(); ++i) {
    if (ascii::EqualFold(std::string_view(plain).substr(i, 10), "GLOBALROOT")) return true;
  }
  const size_t colon = plain.find(':', plain.size() > 1 && plain[1] == ':' ? 2 : 0);
  return colon != std::string::npos;
}

// Whether the clean path lies below the clean folder, by name.
bool isBelow(std::string_view path, std::string_view folder) {
  if (!folder.empty() && wfp::IsSeparator(folder.back())) folder.remove_suffix(1);
  return path.size() > folder.size() + 1 && wfp::IsSeparator(path[folder.size()]) &&
         ascii::EqualFold(path.substr(0, folder.size()), folder);
}

}  // namespace

std::string plainPath(std::string_view s) {
  // \??\ is the system's own spelling of \\?\, passed through unchanged as well.
  std::string text(s);
  if (text.starts_with("\\??\\")) text[1] = '\\';
  if (text.size() >= 6 && isVerbatim(text) && wfp::VolumeNameLen(std::string_view(text).substr(4)) == 2) {
    return text.substr(4);
  }
  return text;
}

bool isRootPath(std::string_view s) {
  // Any first byte: 1:\ is no drive, but nothing else either.
  if (s.size() == 3 && s[1] == ':' && s[2] == '\\') return true;
  std::string clean = wfp::Clean(plainPath(s));
  size_t vl = wfp::VolumeNameLen(clean);
  std::string_view rest = std::string_view(clean).substr(vl);
  if (rest.empty() || rest == "\\") return true;
  // "C:" cleans to "C:.": the drive itself.
  return vl == 2 && clean[1] == ':' && rest == ".";
}

std::string absolutePrefix(const std::string& s) {
  if (isRootPath(s)) return s;
  std::string plain = plainPath(s);
  auto abs = platform::Abs(plain);
  return abs ? *abs : filepath::Clean(plain);
}

error::Error validatePrefix(const std::string& s) {
  if (isDevicePath(s)) {
    return error::Error::New(strfmt::Sprintf("'%s' is a windows device path", s.c_str()));
  }
  if (isUnjudgeableForm(s)) {
    return error::Error::New(strfmt::Sprintf("'%s' is not a valid file path", s.c_str()));
  }
  if (isRootPath(s)) {
    return error::Error::New(strfmt::Sprintf("'%s' is a windows root path", s.c_str()));
  }
  if (!isFilePath(s)) {
    return error::Error::New(strfmt::Sprintf("'%s' is not a valid file path", s.c_str()));
  }
  const std::string plain = plainPath(s);
  const std::string clean = wfp::Clean(plain);
  constexpr std::string_view longest = longestControlPath();
  if (unicode::Utf16Length(clean) + 1 + longest.size() >= kMaxPath) {
    return error::Error::New(strfmt::Sprintf("'%s' is too long: the path of %s below it reaches %s characters",
                                             s.c_str(), std::string(longest).c_str(),
                                             std::to_string(kMaxPath).c_str()));
  }
  // The folder that the system will use: Windows drops trailing dots and blanks of names. A
  // relative text is judged once resolved, by the caller, so that its refusal names the result.
  const bool absolute = filepath::IsAbs(plain);
  auto abs = absolute ? platform::Abs(plain) : error::Result<std::string>(clean);
  const std::string full = abs ? *abs : clean;
  if (isRootPath(full)) {
    return error::Error::New(strfmt::Sprintf("'%s' is a windows root path", s.c_str()));
  }
  if (isUnjudgeableForm(full)) {
    return error::Error::New(strfmt::Sprintf("'%s' is not a valid file path", s.c_str()));
  }
  const std::vector<platform::SystemFolder> folders = platform::SystemFolders();
  // Windows compares folder names without regard to case.
  const std::string cleanFull = wfp::Clean(full);
  for (const platform::SystemFolder& f : folders) {
    std::string folder = wfp::Clean(plainPath(f.path));
    if (ascii::EqualFold(folder, clean) || ascii::EqualFold(folder, cleanFull)) {
      return error::Error::New(strfmt::Sprintf("'%s' is a system folder (%s)", s.c_str(), f.what.c_str()));
    }
  }
  // Whatever lies below the Windows folder is the system's: an uninstaller would remove it.
  const platform::SystemFolder* windows = nullptr;
  for (const platform::SystemFolder& f : folders) {
    if (f.what == kWindowsFolder) windows = &f;
  }
  const std::string inside = strfmt::Sprintf("'%s' is inside the Windows folder", s.c_str());
  if (windows) {
    const std::string folder = wfp::Clean(plainPath(windows->path));
    if (isBelow(clean, folder) || isBelow(cleanFull, folder)) return error::Error::New(inside);
  }
  if (!absolute) return {};
  // An existing folder above it may be the Windows folder under another name.
  if (windows) {
    if (auto windowsId = platform::FolderId(windows->path)) {
      std::string above = full;
      for (std::string next = filepath::Dir(above); next != above; next = filepath::Dir(above)) {
        above = next;
        auto aboveId = platform::FolderId(above);
        if (aboveId && *aboveId == *windowsId) return error::Error::New(inside);
      }
    }
    // A link on the way may lead below the Windows folder from a folder outside it: the deepest
    // folder that exists is judged where it really lies.
    std::string existing = full;
    auto real = platform::FinalPath(existing);
    for (std::string next = filepath::Dir(existing); !real && next != existing; next = filepath::Dir(existing)) {
      existing = next;
      real = platform::FinalPath(existing);
    }
    if (real) {
      const std::string at = wfp::Clean(*real);
      auto windowsReal = platform::FinalPath(windows->path);
      if (isBelow(at, wfp::Clean(plainPath(windows->path))) || (windowsReal && isBelow(at, wfp::Clean(*windowsReal)))) {
        return error::Error::New(inside);
      }
    }
  }
  // An existing folder may be one of them under another name: a short name or a link.
  auto id = platform::FolderId(full);
  if (!id) return {};
  auto root = platform::VolumeRoot(full);
  if (root) {
    auto rootId = platform::FolderId(*root);
    if (rootId && *rootId == *id) {
      return error::Error::New(strfmt::Sprintf("'%s' is a windows root path", s.c_str()));
    }
  }
  for (const platform::SystemFolder& f : folders) {
    auto folderId = platform::FolderId(f.path);
    if (folderId && *folderId == *id) {
      return error::Error::New(strfmt::Sprintf("'%s' is a system folder (%s)", s.c_str(), f.what.c_str()));
    }
  }
  return {};
}

}  // namespace plaudin
