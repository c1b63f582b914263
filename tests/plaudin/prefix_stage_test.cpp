#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filepath/filepath.h"
#include "interactive_installer.h"
#include "platform/files.h"
#include "support/temp_dir.h"

using testsupport::ExpectInterrupt;
using testsupport::Installer;
using testsupport::ScopedEnv;

namespace {

const std::string kPrefixQuestion = "  Prefix (zendrel installation directory): ";
const std::string kOverwrite = "  | Warning: The given path already exists. Do you want to overwrite? [y/N]:";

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

}  // namespace
