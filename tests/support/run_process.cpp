#include "support/run_process.h"

#include <gtest/gtest.h>

#include "filepath/filepath.h"
#include "platform/files.h"
#include "support/spawn.h"
#include "support/temp_dir.h"

namespace testsupport {

std::string HostPath(const std::string& path) {
#ifdef _WIN32
  if (!path.empty() && path[0] == '/') return "Z:" + filepath::FromSlash(path);
#endif
  return path;
}

RunResult RunProcess(const std::string& program, const RunSpec& run) {
  TempDir io;
  SpawnSpec s;
  s.path = HostPath(program);
  s.args = run.args;
  s.dir = run.dir;
  s.env = run.env;
  s.stdinPath = run.stdinPath;
  if (run.stdinBytes) {
    s.stdinPath = io.Sub("stdin");
    io.Write("stdin", *run.stdinBytes);
  }
  s.stdoutPath = io.Sub("stdout");
  s.stderrPath = io.Sub("stderr");
  RunResult r;
  auto st = Spawn(s);
  EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().Text());
  if (st) r.status = *st;
  r.out = io.Read("stdout");
  r.err = io.Read("stderr");
  return r;
}

}  // namespace testsupport
