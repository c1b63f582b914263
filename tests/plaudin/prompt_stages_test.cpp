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
#include "support/temp_dir.h"
#include "support/vt_screen.h"

using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::VtScreen;

namespace {

class ScreenWriter : public stream::Writer {
 public:
  explicit ScreenWriter(VtScreen& s) : s_(s) {}
  error::Error Write(std::string_view data) override {
    text += data;
    s_.Feed(data);
    return {};
  }
  std::string text;

 private:
  VtScreen& s_;
};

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
    plaudin::prompt::SetStandardOutput(&stdoutLines);
    plaudin::prompt::SetTerminal(&console);
  }
  ~Installer() {
    logging::SetSink({});
    plaudin::prompt::SetStandardOutput(nullptr);
    plaudin::prompt::SetTerminal(nullptr);
  }

  // The keys that the prompts will read, one key press per read.
  void Type(std::string bytes) { keys = stream::StringReader(std::move(bytes), 1); }

  // The log's messages, without the date, time and source place.
  std::vector<std::string> Messages() const {
    std::vector<std::string> m;
    for (size_t start = 0; start < log.size();) {
      size_t nl = log.find('\n', start);
      std::string line = log.substr(start, nl - start);
      size_t at = line.find(": ");
      m.push_back(at == std::string::npos ? line : line.substr(at + 2));
      start = nl + 1;
    }
    return m;
  }

  void ProductScript(const std::string& batch, const std::string& shell) {
    std::string path = plaudin::zendrel::Zendrel{prefix}.Path();
    ASSERT_FALSE(platform::MkdirAll(filepath::Dir(path)));
#ifdef _WIN32
    ASSERT_FALSE(platform::WriteFile(path, batch));
    (void)shell;
#else
    ASSERT_FALSE(platform::WriteFile(path, "#!/bin/sh\n" + shell));
    ASSERT_FALSE(platform::Chmod(path, 0755));
    (void)batch;
#endif
  }
};

const std::string kPrefixQuestion = "  Prefix (zendrel installation directory): ";
const std::string kOverwrite = "  | Warning: The given path already exists. Do you want to overwrite? [y/N]:";

void ExpectInterrupt(const error::Error& err) {
  ASSERT_TRUE(err);
  EXPECT_EQ(err.kind(), plaudin::kInterruptError) << err.Text();
}

TEST(ConfirmPrefix, FreshPathIsTakenAsAnswered) {
  Installer r;
  r.Type("\r");
  ASSERT_FALSE(r.p->confirmPrefix());
  EXPECT_EQ(r.p->prefix(), r.prefix);
  EXPECT_EQ(r.stdoutLines.str(), "\n");
  EXPECT_EQ(r.out.str(), "\n");
  EXPECT_EQ(r.Messages(), std::vector<std::string>{"debug: Prefix: " + r.prefix});
  EXPECT_EQ(r.screen.Rows(), std::vector<std::string>{kPrefixQuestion + r.prefix});
}

TEST(ConfirmPrefix, DeclinedOverwriteAsksAgainFromTheOriginalPrefix) {
  Installer r;
  r.t.Write("taken", "a regular file");
  std::string taken = r.t.Sub("taken");
  // The existing file named, the overwrite declined with Enter, then "n"; each time the prefix
  // question comes back with the prefix the stage began with.
  r.Type("\x15" + taken + "\r\r" + "\x15" + taken + "\rn\r\r");
  ASSERT_FALSE(r.p->confirmPrefix());
  EXPECT_EQ(r.p->prefix(), r.prefix);
  EXPECT_EQ(r.stdoutLines.str(), "\n\n\n");
  EXPECT_EQ(r.screen.Rows(), (std::vector<std::string>{kPrefixQuestion + taken, kOverwrite,
                                                       kPrefixQuestion + taken, kOverwrite + " n",
                                                       kPrefixQuestion + r.prefix}));
  EXPECT_EQ(r.Messages(), std::vector<std::string>{"debug: Prefix: " + r.prefix});
}

TEST(ConfirmPrefix, AcceptedOverwriteStoresTheExistingPath) {
  Installer r;
  ASSERT_FALSE(platform::MkdirAll(r.prefix));
  r.Type("\ry\r");
  ASSERT_FALSE(r.p->confirmPrefix());
  EXPECT_EQ(r.p->prefix(), r.prefix);
  EXPECT_EQ(r.stdoutLines.str(), "\n");
  EXPECT_EQ(r.out.str(), "\n");
}

TEST(ConfirmPrefix, TildeIsExpandedBeforeTheTestAndStored) {
  Installer r;
  ScopedEnv drive("HomeDrive", nullptr), path("HomePath", nullptr), profile("UserProfile", r.t.path().c_str());
  ASSERT_FALSE(platform::MkdirAll(r.t.Sub("inhome")));
  r.Type("\x15" + filepath::Join("~", "inhome") + "\ry\r");
  ASSERT_FALSE(r.p->confirmPrefix());
  EXPECT_EQ(r.p->prefix(), r.t.Sub("inhome"));
  EXPECT_EQ(r.Messages(), std::vector<std::string>{"debug: Prefix: " + r.t.Sub("inhome")});
  EXPECT_EQ(r.screen.Rows()[1], kOverwrite + " y");
}

TEST(ConfirmPrefix, RefusedAnswerIsAskedAgain) {
  auto wd = platform::Getwd();
  ASSERT_TRUE(wd);
  // Relative answers are judged by what they resolve to as well: enough ".." reach the root.
  std::string up = "..";
  for (int i = 0; i < 40; i++) up += filepath::kSeparator + std::string("..");
  const std::string root = filepath::VolumeName(*wd) + filepath::kSeparator;
  struct Case {
    std::string answer;
    std::string refusal;
  } cases[] = {
      {"C:\\", "'C:\\' is a windows root path"},
      {"C:/", "'C:/' is a windows root path"},
      {"C:", "'C:' is a windows root path"},
      {"\\\\server\\share", "'\\\\server\\share' is a windows root path"},
      {up, "'" + root + "' is a windows root path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Installer r;
    r.Type("\x15" + c.answer + "\r\x15" + r.prefix + "\r");
    ASSERT_FALSE(r.p->confirmPrefix());
    EXPECT_EQ(r.stdoutLines.str(), "\n  | Validation error: " + c.refusal + "\n");
    EXPECT_EQ(r.p->prefix(), r.prefix);
  }
}

// The answer is made absolute against the working folder before its existence is tested.
TEST(ConfirmPrefix, RelativeAnswerIsResolved) {
  Installer r;
  auto old = platform::Getwd();
  ASSERT_TRUE(old);
  ASSERT_FALSE(platform::Chdir(r.t.path()));
  ASSERT_FALSE(platform::MkdirAll(r.t.Sub("taken")));
  r.Type("\x15" + filepath::Join("a", "..", "taken") + filepath::kSeparator + "\ry\r");
  error::Error err = r.p->confirmPrefix();
  ASSERT_FALSE(platform::Chdir(*old));
  ASSERT_FALSE(err);
  EXPECT_EQ(r.p->prefix(), r.t.Sub("taken"));
  EXPECT_EQ(r.Messages(), std::vector<std::string>{"debug: Prefix: " + r.t.Sub("taken")});
  EXPECT_EQ(r.screen.Rows()[1], kOverwrite + " y");
}

TEST(ConfirmPrefix, CancelledQuestionsLeaveThePrefix) {
  for (std::string keys : {"\x03", "\ry\x03", "\rn\r\x03", "", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(keys));
    Installer r;
    ASSERT_FALSE(platform::MkdirAll(r.prefix));
    std::string before = r.p->prefix();
    r.Type(keys);
    ExpectInterrupt(r.p->confirmPrefix());
    EXPECT_EQ(r.p->prefix(), before);
    EXPECT_EQ(r.out.str(), "");
    EXPECT_EQ(r.log, "");
  }
}

const char* kSecret = "s3cr3t-T0ken";

TEST(ConfirmOptions, HostThenTokenNamingTheHost) {
  Installer r({.Port = "443", .Protocol = "wss"});
  r.Type(std::string("\rbad host\r\x15h.example\r") + kSecret + "\r");
  ASSERT_FALSE(r.p->confirmOptions());
  EXPECT_EQ(r.config.Host, "h.example");
  EXPECT_EQ(r.config.Token, kSecret);
  EXPECT_EQ(r.out.str(), "\n\n\n");
  EXPECT_EQ(r.stdoutLines.str(),
            "  | Please input value or press Ctrl-C to cancel.\n"
            "  | Validation error: 'bad host' is not valid host\n");
  std::vector<std::string> rows = r.screen.Rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), "  Host (e.g. example.valdrum.cloud):");
  EXPECT_EQ(rows.back(), std::string("  Token (https://h.example/preference/zendrel/zendrels): ") + kSecret);
  EXPECT_EQ(r.Messages(), (std::vector<std::string>{"debug: Host: h.example", "debug: Token: ************",
                                                    "debug: Port: 443", "debug: Protocol: wss"}));
  EXPECT_EQ(r.log.find(kSecret), std::string::npos);
  EXPECT_EQ(r.out.str().find(kSecret), std::string::npos);
}

TEST(ConfirmOptions, KnownValuesArePreFilled) {
  Installer r({.Host = "old.example", .Token = kSecret, .Port = "8443", .Protocol = "ws"});
  r.Type("\r\x15new-token\r");
  ASSERT_FALSE(r.p->confirmOptions());
  EXPECT_EQ(r.config.Host, "old.example");
  EXPECT_EQ(r.config.Token, "new-token");
  EXPECT_EQ(r.Messages(), (std::vector<std::string>{"debug: Host: old.example", "debug: Token: *********",
                                                    "debug: Port: 8443", "debug: Protocol: ws"}));
}

TEST(ConfirmOptions, CancelAtEitherQuestion) {
  for (std::string keys : {"\x03", "h.example\r\x03", "h.example\r\x04", "h.example\r"}) {
    SCOPED_TRACE(testing::PrintToString(keys));
    Installer r;
    r.Type(keys);
    ExpectInterrupt(r.p->confirmOptions());
    EXPECT_EQ(r.log, "");
    EXPECT_EQ(r.config.Token, "");
  }
}

const char* const kAllFourRetrieved =
    "\n"
    "  Retrieving 'connect.token' ...... [1/4]\n"
    "  Retrieving 'connect.host' ....... [2/4]\n"
    "  Retrieving 'connect.port' ....... [3/4]\n"
    "  Retrieving 'connect.protocol' ... [4/4]\n"
    "\n";

TEST(UpdateOptions, MissingValuesAreReadFromTheProduct) {
  Installer r({.Host = "given.example"});
  r.ProductScript(
      "@echo off\r\n"
      "if \"%~2\"==\"connect.token\" echo   stored-token  \r\n"
      "if \"%~2\"==\"connect.host\" echo stored.example\r\n"
      "if \"%~2\"==\"connect.protocol\" exit /b 3\r\n"
      "exit /b 0\r\n",
      "case \"$2\" in\n"
      "connect.token) echo '  stored-token  ';;\n"
      "connect.host) echo stored.example;;\n"
      "connect.protocol) exit 3;;\n"
      "esac\n");
  r.p->updateOptions();
  EXPECT_EQ(r.out.str(), kAllFourRetrieved);
  EXPECT_EQ(r.config.Token, "stored-token");
  EXPECT_EQ(r.config.Host, "given.example");
  EXPECT_EQ(r.config.Port, "") << "an empty answer of the product is kept";
  EXPECT_EQ(r.config.Protocol, "wss");
  EXPECT_EQ(r.log, "");
}

TEST(UpdateOptions, ControlScriptFailingForEveryKeyGivesTheDefaultsSilently) {
  Installer r;
  r.ProductScript("@echo off\r\necho broken 1>&2\r\nexit /b 1\r\n", "echo broken >&2\nexit 1\n");
  r.p->updateOptions();
  EXPECT_EQ(r.out.str(), kAllFourRetrieved);
  EXPECT_EQ(r.config.Host, "");
  EXPECT_EQ(r.config.Token, "");
  EXPECT_EQ(r.config.Port, "443");
  EXPECT_EQ(r.config.Protocol, "wss");
  EXPECT_EQ(r.log, "");
  EXPECT_EQ(r.drawn.text, "");
  EXPECT_EQ(r.stdoutLines.str(), "");
}

TEST(UpdateOptions, NoControlScriptGivesTheDefaults) {
  Installer r({.Port = "8443"});
  ASSERT_FALSE(platform::MkdirAll(r.prefix));
  r.p->updateOptions();
  EXPECT_EQ(r.out.str(), "\n  Skip while zendrel executable is not found.\n");
  EXPECT_EQ(r.config.Host, "");
  EXPECT_EQ(r.config.Token, "");
  EXPECT_EQ(r.config.Port, "8443");
  EXPECT_EQ(r.config.Protocol, "wss");
}

}  // namespace
