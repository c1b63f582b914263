#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "filepath/filepath.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/process.h"

extern char** environ;

namespace platform {

using error::Error;
using error::Result;

namespace {

Error notFound(std::string_view path) {
  return Error::New("exec: " + QuotePath(path) + ": file does not exist");
}

Error startError(std::string_view path, int err) {
  return Error::New("fork/exec " + std::string(path) + ": " + std::strerror(err));
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads the descriptor to its end; the bytes are kept only when `into` is given.
void readAll(int fd, std::string* into) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      if (into) into->append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

class FileActions {
 public:
  FileActions() { ok_ = posix_spawn_file_actions_init(&fa_) == 0; }
  ~FileActions() {
    if (ok_) posix_spawn_file_actions_destroy(&fa_);
  }
  posix_spawn_file_actions_t* get() { return &fa_; }
  bool ok() const { return ok_; }

 private:
  posix_spawn_file_actions_t fa_;
  bool ok_ = false;
};

}  // namespace

Result<ProcessResult> Run(const Command& cmd) {
  if (!isRegularFile(cmd.path)) return error::Fail(notFound(cmd.path));
  // The program found above, even where the child changes its working folder first.
  std::string program = cmd.path;
  if (!cmd.dir.empty() && !filepath::posix::IsAbs(program)) {
    auto abs = Abs(program);
    if (!abs) return error::Fail(Error::New("fork/exec " + cmd.path + ": " + abs.error().Text()));
    program = *abs;
  }

  FileActions fa;
  if (!fa.ok()) return error::Fail(startError(cmd.path, errno));
  int rc = posix_spawn_file_actions_addopen(fa.get(), 0, "/dev/null", O_RDONLY, 0);

  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  auto closeAll = [&] {
    closeFd(out[0]);
    closeFd(out[1]);
    closeFd(err[0]);
    closeFd(err[1]);
  };
  if (rc == 0) {
    switch (cmd.out) {
      case OutMode::kNull:
        rc = posix_spawn_file_actions_addopen(fa.get(), 1, "/dev/null", O_WRONLY, 0);
        break;
      case OutMode::kCapture:
        if (::pipe2(out, O_CLOEXEC) != 0) return error::Fail(startError(cmd.path, errno));
        rc = posix_spawn_file_actions_adddup2(fa.get(), out[1], 1);
        break;
      case OutMode::kInherit:
        break;
    }
  }
  if (rc == 0) {
    switch (cmd.err) {
      case ErrMode::kNull:
        rc = posix_spawn_file_actions_addopen(fa.get(), 2, "/dev/null", O_WRONLY, 0);
        break;
      case ErrMode::kDrain:
        if (::pipe2(err, O_CLOEXEC) != 0) {
          int e = errno;
          closeAll();
          return error::Fail(startError(cmd.path, e));
        }
        rc = posix_spawn_file_actions_adddup2(fa.get(), err[1], 2);
        break;
      case ErrMode::kInherit:
        break;
    }
  }
  // Descriptors that the installer inherited without close-on-exec stay with it.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(fa.get(), 3);
  if (rc == 0 && !cmd.dir.empty()) rc = posix_spawn_file_actions_addchdir_np(fa.get(), cmd.dir.c_str());
  if (rc != 0) {
    closeAll();
    return error::Fail(startError(cmd.path, rc));
  }

  std::vector<std::string> envStore;
  std::vector<char*> envp;
  if (!cmd.env.empty()) {
    envStore = EnvironmentWith(cmd.env);
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(cmd.path.c_str()));
  for (const std::string& a : cmd.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  rc = posix_spawn(&pid, program.c_str(), fa.get(), nullptr, argv.data(), envp.empty() ? environ : envp.data());
  closeFd(out[1]);
  closeFd(err[1]);
  if (rc != 0) {
    closeAll();
    return error::Fail(startError(cmd.path, rc));
  }

  ProcessResult res;
  // Standard error is read on its own thread so that a child that fills one pipe while the
  // other is being read cannot stall both sides.
  std::thread drain;
  if (err[0] >= 0) drain = std::thread([fd = err[0]] { readAll(fd, nullptr); });
  if (out[0] >= 0) readAll(out[0], &res.output);
  if (drain.joinable()) drain.join();
  closeAll();

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return error::Fail(Error::New("wait " + cmd.path + ": " + std::strerror(errno)));
  }
  res.exitCode = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status)) : 0xFFFFFFFFu;
  return res;
}

Result<std::string> SystemProgram(const std::string& relative) {
  std::string root = Getenv("SystemRoot");
  if (root.empty()) return error::Fail(Error::New("the system folder is unknown: SystemRoot is not set"));
  return filepath::posix::Join({root, "System32", relative});
}

Result<std::string> LookPath(const std::string& name) {
  auto executable = [](const std::string& p) { return isRegularFile(p) && ::access(p.c_str(), X_OK) == 0; };
  if (name.find('/') != std::string::npos) {
    if (executable(name)) return name;
    return error::Fail(notFound(name));
  }
  if (!name.empty()) {
    std::string path = Getenv("PATH");
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find(':', start);
      if (end == std::string::npos) end = path.size();
      std::string dir = path.substr(start, end - start);
      start = end + 1;
      if (!filepath::posix::IsAbs(dir)) continue;
      std::string candidate = filepath::posix::Join({dir, name});
      if (executable(candidate)) return candidate;
    }
  }
  return error::Fail(Error::New("exec: " + QuotePath(name) + ": executable file not found in $PATH"));
}

}  // namespace platform
