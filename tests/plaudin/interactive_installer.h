// An interactive installer object for the tests of the prompting stages.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filepath/filepath.h"
#include "log/log.h"
#include "platform/files.h"
#include "plaudin/errors.h"
#include "plaudin/internal/prompt/prompt.h"
#include "plaudin/internal/zendrel/zendrel.h"
#include "plaudin/plaudin.h"
#include "support/files.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace testsupport {

class WideConsole : public lineedit::Terminal {
 public:
  int Width() override { return 400; }
};

// An interactive installer object on a prefix in a scratch folder, with scripted keys; its
// writer, the prompts' drawing, the process's standard output and the log are each collected.
struct Installer {
  TempDir t;
  std::string prefix;
  plaudin::Config config;
  stream::StringReader keys;
  stream::StringWriter out;
  VtScreen screen{400};
  ScreenWriter drawn{screen};
  stream::StringWriter stdoutLines;
  WideConsole console;
  std::string log;
  std::unique_ptr<plaudin::Plaudin> p;

  explicit Installer(plaudin::Config c = {}) : prefix(t.Sub("prefix")), config(std::move(c)), keys("") {
    plaudin::Options o;
    o.Config = &config;
    o.Prefix = prefix;
    o.Reader = &keys;
    o.Writer = &out;
    o.ErrorWriter = &drawn;
    p = plaudin::Plaudin::New(o);
    logging::SetSink([this](std::string_view line) { log += line; });
    plaudin::prompt::SetStandardOutputForTesting(&stdoutLines);
    plaudin::prompt::SetTerminalForTesting(&console);
  }
  ~Installer() {
    logging::SetSink({});
    plaudin::prompt::SetStandardOutputForTesting(nullptr);
    plaudin::prompt::SetTerminalForTesting(nullptr);
  }

  // The keys that the prompts will read, one key press per read.
  void Type(std::string bytes) { keys = stream::StringReader(std::move(bytes), 1); }

  // The log's messages, without the date, time and source place.
  std::vector<std::string> Messages() const { return testsupport::LogMessages(log); }

  void ProductScript(const std::string& batch, const std::string& shell) {
    std::string path = plaudin::zendrel::Zendrel{prefix}.Path();
    ASSERT_FALSE(platform::MkdirAll(filepath::Dir(path)));
#ifdef _WIN32
    ASSERT_FALSE(platform::WriteFile(path, batch));
    (void)shell;
#else
    ASSERT_FALSE(platform::WriteFile(path, "#!/bin/sh\n" + shell));
    ASSERT_FALSE(testsupport::Chmod(path, 0755));
    (void)batch;
#endif
  }
};

inline void ExpectInterrupt(const error::Error& err) {
  ASSERT_TRUE(err);
  EXPECT_EQ(err.kind(), plaudin::kInterruptError) << err.Text();
}

}  // namespace testsupport
