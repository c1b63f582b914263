#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/env.h"
#include "platform/files.h"
#include "support/spawn.h"

namespace testsupport {

using platform::SysError;

error::Result<uint32_t> Spawn(const SpawnSpec& job) {
  // Everything the child needs is made before the fork: after it only system calls run.
  std::vector<std::string> envStore = platform::EnvironmentWith(job.env);
  std::vector<char*> envp;
  for (auto& s : envStore) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore{job.path};
  argStore.insert(argStore.end(), job.args.begin(), job.args.end());
  std::vector<char*> argv;
  for (auto& s : argStore) argv.push_back(s.data());
  argv.push_back(nullptr);

  const std::string in = job.stdinPath.empty() ? "/dev/null" : job.stdinPath;
  int fds[3];
  fds[0] = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
  if (fds[0] < 0) return error::Fail(SysError("open", in));
  fds[1] = ::open(job.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fds[1] < 0) {
    auto err = SysError("open", job.stdoutPath);
    ::close(fds[0]);
    return error::Fail(err);
  }
  fds[2] = ::open(job.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fds[2] < 0) {
    auto err = SysError("open", job.stderrPath);
    ::close(fds[0]);
    ::close(fds[1]);
    return error::Fail(err);
  }

  pid_t pid = fork();
  if (pid == 0) {
    for (int i = 0; i < 3; ++i) dup2(fds[i], i);
    if (!job.dir.empty() && chdir(job.dir.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  auto forkErr = pid < 0 ? SysError("fork/exec", job.path) : error::Error();
  for (int fd : fds) ::close(fd);
  if (forkErr) return error::Fail(forkErr);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return error::Fail(SysError("wait", job.path));
  }
  if (WIFSIGNALED(status)) return static_cast<uint32_t>(128 + WTERMSIG(status));
  return static_cast<uint32_t>(WEXITSTATUS(status));
}

}  // namespace testsupport
