/*
 * Runs a program for a test on Windows and returns its exit status once it has ended. Spawn turns
 * the job into a command line and an environment block, opens a file for each standard stream and
 * hands all of it to CreateProcessW. A command line, file or start that fails comes back as an
 * error instead of a status.
 */
#include <windows.h>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/windows/env_block.h"
#include "platform/windows/wide.h"
#include "support/spawn.h"

namespace testsupport {

using platform::SysError;
using platform::Widen;
namespace cmdline = platform::cmdline;

namespace {

HANDLE openInheritable(const std::string& path, bool write) {
  // TRUE makes the handle inheritable; without it the child could not use the handles named in its
  // startup data.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  std::wstring w = Widen(path);
  return CreateFileW(w.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

error::Result<uint32_t> Spawn(const SpawnSpec& job) {
  auto line = cmdline::ProgramLine(job.path, job.args);
  if (!line) return error::Fail(line.error());

  std::wstring block = platform::EnvironmentBlock(job.env);

  // NUL reads as an empty file, so a job without input meets end of file at once.
  std::string in = job.stdinPath.empty() ? "NUL" : job.stdinPath;
  HANDLE h[3] = {openInheritable(in, false), openInheritable(job.stdoutPath, true),
                 openInheritable(job.stderrPath, true)};
  const std::string* names[3] = {&in, &job.stdoutPath, &job.stderrPath};
  for (int i = 0; i < 3; ++i) {
    if (h[i] == INVALID_HANDLE_VALUE) {
      auto err = SysError("open", *names[i]);
      for (int j = 0; j < i; ++j) CloseHandle(h[j]);
      return error::Fail(err);
    }
  }

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = h[0];
  si.hStdOutput = h[1];
  si.hStdError = h[2];
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets a mutable buffer.
  std::wstring cmd = Widen(*line);
  std::wstring dir = Widen(job.dir);
  BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, block.data(),
                           job.dir.empty() ? nullptr : dir.c_str(), &si, &pi);
  // Built before the handles are closed, since CloseHandle can change the thread's last error.
  auto startErr = ok ? error::Error() : SysError("fork/exec", job.path);
  for (HANDLE x : h) CloseHandle(x);
  if (!ok) return error::Fail(startErr);
  // Must come before the exit code is read: a process still running reports STILL_ACTIVE.
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<uint32_t>(code);
}

}  // namespace testsupport
