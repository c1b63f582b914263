// The agent executable of the stand-in runtime. It keeps configuration keys and a service state
// under the installation folder, so that the installer's later stages and a re-installation
// run against something that behaves like the product:
//   zendrel config KEY          prints the stored value and a line break (nothing if unset)
//   zendrel config KEY VALUE    stores the value
//   zendrel service install     records the service as installed
//   zendrel service uninstall   records it as uninstalled
// Exit status 0 on success, 1 when a file cannot be read or written, 2 for a bad command line.
// The command line is split as a current C runtime splits it, as the product's runtime does (see
// command_line.h); the installer quotes the control script's arguments for that rule. Arguments
// are kept as UTF-8, byte for byte.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "command_line.h"

namespace {

constexpr int kFileError = 1;
constexpr int kUsageError = 2;
constexpr char kUsage[] =
    "usage: zendrel config KEY [VALUE]\n"
    "       zendrel service install|uninstall";

std::string toUtf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

std::wstring toWide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

bool writeAll(HANDLE h, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr))
      return false;
    done += n;
  }
  return true;
}

// A console gets the text as UTF-16 so that it shows right whatever its code page; a pipe or a
// file gets the UTF-8 bytes unchanged, which is what a caller that captures the output reads.
void emit(DWORD which, const std::string& text) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) {
    std::wstring w = toWide(text);
    DWORD n = 0;
    WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &n, nullptr);
    return;
  }
  writeAll(h, text);
}

int fail(int status, const std::string& message) {
  emit(STD_ERROR_HANDLE, "zendrel: " + message + "\n");
  return status;
}

std::string systemReason(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring w = n ? std::wstring(buf, n) : L"error " + std::to_wstring(code);
  if (buf) LocalFree(buf);
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' ||
                        w.back() == L'.'))
    w.pop_back();
  return toUtf8(w);
}

std::string opFailure(const char* op, const std::wstring& path, DWORD code) {
  return std::string(op) + " " + toUtf8(path) + ": " + systemReason(code);
}

std::wstring parentOf(std::wstring path) {
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut);
}

// The installation folder: ZENDREL_HOME when the control script or the user set it, else the
// folder two levels above this executable (PREFIX\env\Scripts\zendrel.exe).
std::wstring homeFolder() {
  std::wstring home(32768, L'\0');
  DWORD n = GetEnvironmentVariableW(L"ZENDREL_HOME", home.data(), static_cast<DWORD>(home.size()));
  if (n > 0 && n < home.size()) {
    home.resize(n);
    while (home.size() > 3 && (home.back() == L'\\' || home.back() == L'/')) home.pop_back();
    return home;
  }
  std::wstring self(32768, L'\0');
  n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  self.resize(n);
  return parentOf(parentOf(parentOf(self)));
}

bool isDirectory(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates the folder and its missing parents. The parents' own failures (a drive root, a share
// name) do not matter; only whether the folder exists at the end does.
bool makeFolders(const std::wstring& path, std::string* error) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == L'\\' || path[i] == L'/') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
  }
  if (CreateDirectoryW(path.c_str(), nullptr) || isDirectory(path)) return true;
  *error = opFailure("mkdir", path, GetLastError());
  return false;
}

// Reads a whole file; a missing file reads as empty.
bool readFile(const std::wstring& path, std::string* data, std::string* error) {
  data->clear();
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    *error = opFailure("open", path, code);
    return false;
  }
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      *error = opFailure("read", path, GetLastError());
      CloseHandle(h);
      return false;
    }
    if (n == 0) break;
    data->append(buf, n);
  }
  CloseHandle(h);
  return true;
}

// Writes beside the target and moves the result over it, so that a failed write never leaves
// a half-written settings file behind.
bool replaceFile(const std::wstring& path, const std::string& data, std::string* error) {
  if (!makeFolders(parentOf(path), error)) return false;
  std::wstring tmp = path + L".tmp";
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = opFailure("open", tmp, GetLastError());
    return false;
  }
  bool ok = writeAll(h, data) && FlushFileBuffers(h);
  DWORD code = GetLastError();
  CloseHandle(h);
  if (!ok) {
    DeleteFileW(tmp.c_str());
    *error = opFailure("write", tmp, code);
    return false;
  }
  if (!MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    code = GetLastError();
    DeleteFileW(tmp.c_str());
    *error = opFailure("rename", path, code);
    return false;
  }
  return true;
}

// The settings file holds one "key=value" line per key; a backslash, a line feed and a carriage
// return in a value are written as \\, \n and \r, so every value fits on its line.
using Settings = std::vector<std::pair<std::string, std::string>>;

std::string escape(const std::string& v) {
  std::string out;
  for (char c : v) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string unescape(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    char c = v[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

Settings parseSettings(const std::string& text) {
  Settings s;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    s.emplace_back(line.substr(0, eq), unescape(line.substr(eq + 1)));
  }
  return s;
}

std::string formatSettings(const Settings& s) {
  std::string out = "# Written by zendrel config; one key=value a line.\n";
  for (const auto& [k, v] : s) out += k + "=" + escape(v) + "\n";
  return out;
}

bool validKey(const std::string& key) {
  if (key.empty() || key[0] == '#') return false;
  for (unsigned char c : key) {
    if (c == '=' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

int config(const std::wstring& home, const std::vector<std::string>& args) {
  const std::string& key = args[1];
  if (!validKey(key)) return fail(kUsageError, "invalid configuration key \"" + key + "\"");
  std::wstring path = home + L"\\etc\\zendrel\\settings.conf";
  std::string text, error;
  if (!readFile(path, &text, &error)) return fail(kFileError, error);
  Settings settings = parseSettings(text);
  if (args.size() == 2) {
    for (const auto& [k, v] : settings) {
      if (k == key) {
        emit(STD_OUTPUT_HANDLE, v + "\n");
        break;
      }
    }
    return 0;
  }
  bool found = false;
  for (auto& [k, v] : settings) {
    if (k == key) {
      v = args[2];
      found = true;
    }
  }
  if (!found) settings.emplace_back(key, args[2]);
  if (!replaceFile(path, formatSettings(settings), &error)) return fail(kFileError, error);
  return 0;
}

int service(const std::wstring& home, const std::string& action) {
  if (action != "install" && action != "uninstall")
    return fail(kUsageError, "unknown service action \"" + action + "\"\n" + kUsage);
  std::wstring path = home + L"\\var\\zendrel\\service.state";
  std::string error;
  if (!replaceFile(path, action + "ed\n", &error)) return fail(kFileError, error);
  return 0;
}

}  // namespace

int main() {
  const std::vector<std::wstring> words = standin::splitCommandLine(GetCommandLineW());
  std::vector<std::string> args;
  for (size_t i = 1; i < words.size(); ++i) args.push_back(toUtf8(words[i]));

  if (!args.empty() && args[0] == "config" && (args.size() == 2 || args.size() == 3))
    return config(homeFolder(), args);
  if (!args.empty() && args[0] == "service" && args.size() == 2)
    return service(homeFolder(), args[1]);
  std::string given;
  for (const auto& a : args) given += (given.empty() ? "" : " ") + a;
  return fail(kUsageError, "unknown command \"" + given + "\"\n" + kUsage);
}
