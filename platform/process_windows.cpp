/*
 * Starts a program or batch file, collects its output and exit code, and finds programs in the
 * system folder or on PATH. Run checks the file, builds the command line, sets up the standard
 * handles and starts the child with a list of just those handles. It then closes its own copies,
 * reads the pipes to their end and only after that waits for the exit code; a change in that order
 * can hang both processes. LookPath and Run share one test of what counts as a file, and Run gets
 * its batch interpreter from SystemProgram.
 */
#include <windows.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "ascii/ascii.h"
#include "filepath/filepath.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/windows/env_block.h"
#include "platform/windows/long_path.h"
#include "platform/windows/wide.h"

namespace platform {

using error::Error;
using error::Result;
namespace wfp = filepath::windows;

namespace {

Error notFound(std::string_view path) {
  return Error::New("exec: " + QuotePath(path) + ": file does not exist");
}

Error startError(std::string_view path, std::string_view reason) {
  return Error::New("fork/exec " + std::string(path) + ": " + std::string(reason));
}

// Anything that has attributes and is not a folder passes. A missing file and one whose attributes
// cannot be read give the same false, so callers report both as not existing.
bool isRegularFile(const std::string& path) {
  if (path.empty()) return false;
  DWORD a = GetFileAttributesW(ApiPath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Owns one HANDLE and closes it at the end of its scope, which covers the early returns in Run.
// Null and INVALID_HANDLE_VALUE both count as empty, since CreateFileW reports failure with the
// latter and other calls use null.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  HANDLE get() const { return h_; }
  // Lets a system call write a new handle in place; whatever was held is closed first, so it does
  // not leak.
  HANDLE* out() {
    Close();
    return &h_;
  }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (valid()) CloseHandle(h_);
    // Reset so that a second Close, or the destructor after an explicit Close, does nothing.
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// Reads until the pipe's write ends are all closed, when ReadFile fails. Other read failures end
// the loop in the same way and are not reported. With a null `into` the bytes are thrown away,
// which still keeps the writer from blocking.
void readAll(HANDLE h, std::string* into) {
  char buf[4096];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr) || n == 0) return;
    if (into) into->append(buf, n);
  }
}

// An inheritable copy of one of the installer's own standard handles (none when it has none).
bool inheritStd(DWORD which, Handle& dup) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return true;
  return DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), dup.out(), 0, TRUE,
                         DUPLICATE_SAME_ACCESS) != 0;
}

// A list of the handles that a child inherits, and nothing else of ours, however many
// inheritable handles the installer holds.
class HandleList {
 public:
  explicit HandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    // This first call is expected to fail: it only stores the number of bytes the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buf_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buf_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    // Set before the update below, so that the destructor deletes an initialized list even when
    // the update fails; ok_ alone tells whether the list is usable.
    list_ = list;
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return;
    }
    ok_ = true;
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;
  ~HandleList() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  bool ok() const { return ok_; }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;  // read by the system when the process starts
  std::vector<unsigned char> buf_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ok_ = false;
};

// The first call returns the length with the terminator, the second without it: for C:\a.exe that
// is 9, then 8, and the string is cut to 8. A second result that does not fit means that the path
// grew between the calls; then, as on failure, the path is returned as given.
std::wstring fullPath(const std::string& path) {
  std::wstring w = Widen(path);
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return w;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return w;
  full.resize(n);
  return full;
}

}  // namespace

Result<ProcessResult> Run(const Command& cmd) {
  if (!isRegularFile(cmd.path)) return error::Fail(notFound(cmd.path));

  std::wstring app;
  std::string line;
  if (cmdline::IsBatchFile(cmd.path)) {
    // The system's own interpreter, by its full path, never one found on PATH or beside us.
    auto cmdExe = SystemProgram("cmd.exe");
    if (!cmdExe) return error::Fail(startError(cmd.path, cmdExe.error().Text()));
    app = Widen(*cmdExe);
    // The interpreter is handed the absolute path, so it runs the file checked above and never
    // searches for it.
    auto built = cmdline::BatchLine(Narrow(app), Narrow(fullPath(cmd.path)), cmd.args);
    if (!built) return error::Fail(startError(cmd.path, built.error().Text()));
    line = std::move(*built);
  } else {
    // Resolved here, as the check above was, whatever working folder the child gets.
    app = fullPath(cmd.path);
    auto built = cmdline::ProgramLine(cmd.path, cmd.args);
    if (!built) return error::Fail(startError(cmd.path, built.error().Text()));
    line = std::move(*built);
  }

  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  sa.bInheritHandle = TRUE;
  // Opened for both reading and writing because this one handle is the child's standard input and
  // also stands in for output or error when their mode is kNull.
  Handle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                         OPEN_EXISTING, 0, nullptr));
  if (!nul.valid()) return error::Fail(startError(cmd.path, LastErrorText()));

  Handle outRd, outWr, errRd, errWr, outDup, errDup;
  HANDLE childOut = nul.get();
  HANDLE childErr = nul.get();
  auto makePipe = [&](Handle& rd, Handle& wr) {
    if (!CreatePipe(rd.out(), wr.out(), &sa, 0)) return false;
    // Our end stays with us, or the child would hold its own pipe open.
    return SetHandleInformation(rd.get(), HANDLE_FLAG_INHERIT, 0) != 0;
  };
  switch (cmd.out) {
    case OutMode::kNull:
      break;
    case OutMode::kCapture:
      if (!makePipe(outRd, outWr)) return error::Fail(startError(cmd.path, LastErrorText()));
      childOut = outWr.get();
      break;
    case OutMode::kInherit:
      if (!inheritStd(STD_OUTPUT_HANDLE, outDup)) return error::Fail(startError(cmd.path, LastErrorText()));
      childOut = outDup.get();
      break;
  }
  switch (cmd.err) {
    case ErrMode::kNull:
      break;
    case ErrMode::kDrain:
      if (!makePipe(errRd, errWr)) return error::Fail(startError(cmd.path, LastErrorText()));
      childErr = errWr.get();
      break;
    case ErrMode::kInherit:
      if (!inheritStd(STD_ERROR_HANDLE, errDup)) return error::Fail(startError(cmd.path, LastErrorText()));
      childErr = errDup.get();
      break;
  }

  // Each handle once: the system refuses a list that names one twice.
  std::vector<HANDLE> inherited{nul.get()};
  // With both modes kNull the list holds nul alone; with kCapture and kDrain it holds nul and the
  // two write ends.
  for (HANDLE h : {childOut, childErr}) {
    if (std::find(inherited.begin(), inherited.end(), h) == inherited.end()) inherited.push_back(h);
  }
  HandleList handles(inherited);
  if (!handles.ok()) return error::Fail(startError(cmd.path, LastErrorText()));
  STARTUPINFOEXW si{};
  // The size of the extended structure, which goes with EXTENDED_STARTUPINFO_PRESENT; with the
  // plain size the attribute list would not be accepted.
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nul.get();
  si.StartupInfo.hStdOutput = childOut;
  si.StartupInfo.hStdError = childErr;
  si.lpAttributeList = handles.get();
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT;
  std::wstring block;
  // With no variables given, the block stays empty and a null pointer is passed, so the child gets
  // our own environment. The flag tells the system that the block is wide text.
  if (!cmd.env.empty()) {
    block = EnvironmentBlock(cmd.env);
    flags |= CREATE_UNICODE_ENVIRONMENT;
  }
  std::wstring dir = Widen(cmd.dir);
  PROCESS_INFORMATION pi{};
  // A named, writable copy, since CreateProcessW may modify the command line buffer.
  std::wstring wline = Widen(line);
  // The program is named by `app`, so the system does not work it out from the command line.
  // Inheritance must be TRUE for the handle list to take effect; the list then narrows it. An
  // empty `dir` leaves the child in our current folder.
  BOOL ok =
      CreateProcessW(app.c_str(), wline.data(), nullptr, nullptr, TRUE, flags, block.empty() ? nullptr : block.data(),
                     dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi);
  if (!ok) return error::Fail(startError(cmd.path, LastErrorText()));
  Handle process(pi.hProcess);
  Handle thread(pi.hThread);
  // The child holds its own copies now; ours would keep the pipes from ever ending.
  outWr.Close();
  errWr.Close();
  outDup.Close();
  errDup.Close();
  nul.Close();

  ProcessResult res;
  // Standard error is read on its own thread so that a child that fills one pipe while the
  // other is being read cannot stall both sides.
  std::thread drain;
  if (errRd.valid()) drain = std::thread([h = errRd.get()] { readAll(h, nullptr); });
  if (outRd.valid()) readAll(outRd.get(), &res.output);
  // Must come before errRd closes, as the thread reads from that handle, and before `drain` is
  // destroyed, as destroying a joinable thread ends the program.
  if (drain.joinable()) drain.join();

  // Waiting before the pipes are read could last forever: a child blocked on a full pipe does not
  // exit.
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) {
    return error::Fail(Error::New("wait " + cmd.path + ": " + LastErrorText()));
  }
  // A nonzero code is still a successful Result; judging it is left to the caller.
  res.exitCode = code;
  return res;
}

namespace {

// Splits at semicolons, strips a pair of quotes around an item and drops empty items: "C:\x
// y";;D:\z gives C:\x y and D:\z. An empty string gives an empty list.
std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(';', start);
    if (end == std::string::npos) end = s.size();
    std::string item = s.substr(start, end - start);
    if (item.size() >= 2 && item.front() == '"' && item.back() == '"') item = item.substr(1, item.size() - 2);
    if (!item.empty()) out.push_back(item);
    start = end + 1;
  }
  return out;
}

}  // namespace

Result<std::string> SystemProgram(const std::string& relative) {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, not a length written, so the buffer must not
  // be used.
  if (n == 0 || n >= MAX_PATH) return error::Fail(Error::New(LastErrorText()));
  return wfp::Join({Narrow(std::wstring_view(dir, n)), wfp::FromSlash(relative)});
}

// Tries folders in PATH order and, within a folder, extensions in PATHEXT order, so an earlier
// folder wins whatever the extension.
Result<std::string> LookPath(const std::string& name) {
  std::vector<std::string> exts;
  for (const std::string& e : splitList(Getenv("PATHEXT"))) {
    std::string l = ascii::Lower(e);
    // Reading l[0] relies on splitList dropping empty items. An entry EXE becomes .exe.
    if (l[0] != '.') l.insert(l.begin(), '.');
    exts.push_back(l);
  }
  if (exts.empty()) exts = {".com", ".exe", ".bat", ".cmd"};

  std::string lname = ascii::Lower(name);
  bool hasExt = false;
  for (const std::string& e : exts) {
    // The name must be longer than the extension, so .exe alone does not count as having one.
    // Tool.EXE matches and is tried only as it stands; tool.v2 matches none of the default
    // extensions and is tried as tool.v2.com, tool.v2.exe and so on.
    if (lname.size() > e.size() && lname.compare(lname.size() - e.size(), e.size(), e) == 0) hasExt = true;
  }
  auto find = [&](const std::string& base) -> std::string {
    if (hasExt) return isRegularFile(base) ? base : std::string();
    for (const std::string& e : exts) {
      if (isRegularFile(base + e)) return base + e;
    }
    return {};
  };

  // A name with a separator or colon is a path already: it is checked where it points, and PATH is
  // not consulted.
  if (name.find_first_of("\\/:") != std::string::npos) {
    std::string found = find(name);
    if (!found.empty()) return found;
    return error::Fail(notFound(name));
  }
  if (!name.empty()) {
    for (const std::string& dir : splitList(Getenv("PATH"))) {
      // A relative entry would make the result depend on the current folder.
      if (!wfp::IsAbs(dir)) continue;
      std::string found = find(wfp::Join({dir, name}));
      if (!found.empty()) return found;
    }
  }
  return error::Fail(Error::New("exec: " + QuotePath(name) + ": executable file not found in %PATH%"));
}

}  // namespace platform
