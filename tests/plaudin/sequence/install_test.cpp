#include <gtest/gtest.h>

#include <set>

#include "filepath/filepath.h"
#include "log/log.h"
#include "platform/files.h"
#include "plaudin/errors.h"
#include "plaudin/internal/fsutil/fsutil.h"
#include "plaudin/plaudin.h"
#include "plaudin/settings_windows.h"
#include "plaudin/startup.h"
#include "support/temp_dir.h"

namespace {

const std::set<std::string> kTitles = {
    "zendrel will be installed into the following zendrel installation directory (Prefix):",
    "Please confirm or refill the zendrel installation directory (Prefix):",
    "Collecting config values from installed zendrel ...",
    "zendrel will connect to your space in the Valdrum cloud with the following informations:",
    "Please confirm informations below for connecting to your space in the Valdrum cloud:",
    "Backing up the installed zendrel ...",
    "Applying zendrel config ...",
    "Installing zendrel service/daemon ...",
    "Creating uninstaller ...",
    "Creating shortcuts ...",
    "Thanks for installing zendrel, Brennick. Inc.",
};

// The title lines of Install in the order printed; stage bodies are left out.
std::vector<std::string> titles(const std::string& out) {
  std::vector<std::string> t;
  size_t start = 0;
  while (start < out.size()) {
    size_t nl = out.find('\n', start);
    std::string line = out.substr(start, nl - start);
    if (kTitles.count(line) || line.rfind("Installing zendrel into ", 0) == 0) t.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return t;
}

class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_FALSE(plaudin::startup().has_value()); }
  void SetUp() override {
    root_.Write("System32/wpcap.dll", "placeholder");
    logging::SetSink([this](std::string_view line) { logged_.emplace_back(line); });
  }
  void TearDown() override { logging::SetSink({}); }

  std::unique_ptr<plaudin::Plaudin> make(const std::string& prefix, bool batch, bool skipConfig, bool noBackup,
                                         bool skipService) {
    plaudin::Options o;
    o.Config = &config_;
    o.Prefix = prefix;
    o.Batch = batch;
    o.SkipConfig = skipConfig;
    o.NoBackup = noBackup;
    o.SkipService = skipService;
    o.Reader = &in_;
    o.Writer = &out_;
    o.ErrorWriter = &err_;
    return plaudin::Plaudin::New(o);
  }

  testsupport::TempDir root_;
  testsupport::TempDir work_;
  testsupport::ScopedEnv systemRoot_{"SystemRoot", root_.path().c_str()};
  // The shortcuts stage writes below the user's profile.
  testsupport::TempDir home_;
  testsupport::ScopedEnv profile_{"USERPROFILE", home_.path().c_str()};
  plaudin::Config config_;
  stream::StringReader in_{""};
  stream::StringWriter out_;
  stream::StringWriter err_;
  std::vector<std::string> logged_;
};

TEST_F(InstallTest, FreshPrefixAllSwitchesOn) {
  std::string prefix = work_.Sub("z");
  auto p = make(prefix, true, true, true, true);
  error::Error err = p->Install();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(titles(out_.str()), (std::vector<std::string>{
                                    "zendrel will be installed into the following zendrel installation directory (Prefix):",
                                    "Installing zendrel into " + prefix + " ...",
                                    "Creating uninstaller ...",
                                    "Creating shortcuts ...",
                                    "Thanks for installing zendrel, Brennick. Inc.",
                                }));
  EXPECT_NE(out_.str().find("\n\n  zendrel will be installed in '" + prefix + "'\n\n"), std::string::npos);
  // The settings are left alone under skip-config.
  EXPECT_EQ(config_.Port, "");
  EXPECT_EQ(config_.Protocol, "");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(InstallTest, FreshPrefixWithSettingsGetsDefaults) {
  std::string prefix = work_.Sub("z");
  config_.Port = "8443";
  config_.Token = "abcd";
  auto p = make(prefix, true, false, false, false);
  error::Error err = p->Install();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(titles(out_.str()),
            (std::vector<std::string>{
                "zendrel will be installed into the following zendrel installation directory (Prefix):",
                "zendrel will connect to your space in the Valdrum cloud with the following informations:",
                "Installing zendrel into " + prefix + " ...",
                "Applying zendrel config ...",
                "Installing zendrel service/daemon ...",
                "Creating uninstaller ...",
                "Creating shortcuts ...",
                "Thanks for installing zendrel, Brennick. Inc.",
            }));
  EXPECT_EQ(config_.Port, "8443");
  EXPECT_EQ(config_.Protocol, "wss");
  EXPECT_NE(out_.str().find("\nHost:     \nToken:    ****\nPort:     8443\nProtocol: wss\n\n"), std::string::npos);
  EXPECT_EQ(out_.str().find("abcd"), std::string::npos);
}

TEST_F(InstallTest, ExistingPrefixCollectsAndBacksUp) {
  auto p = make(work_.path(), true, false, false, true);
  error::Ignore(p->Install());
  auto t = titles(out_.str());
  ASSERT_GE(t.size(), 4u);
  EXPECT_EQ(t[1], "Collecting config values from installed zendrel ...");
  EXPECT_EQ(t[2], "zendrel will connect to your space in the Valdrum cloud with the following informations:");
  EXPECT_EQ(t[3], "Backing up the installed zendrel ...");
}

TEST_F(InstallTest, ExistingPrefixWithoutBackup) {
  auto p = make(work_.path(), true, true, true, true);
  error::Ignore(p->Install());
  auto t = titles(out_.str());
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[1], "Installing zendrel into " + work_.path() + " ...");
}

TEST_F(InstallTest, BadOptionEndsBeforeAnyTitle) {
  config_.Host = "ok.example";
  config_.Port = "0";
  auto p = make(work_.Sub("z"), true, true, true, true);
  error::Error err = p->Install();
  ASSERT_EQ(err.kind(), plaudin::kValidationError);
  EXPECT_EQ(err.Text(), "invalid port: '0' is not valid port");
  EXPECT_TRUE(titles(out_.str()).empty()) << out_.str();
  // The six version lines came first, the last one empty behind its level.
  ASSERT_EQ(logged_.size(), 6u);
  EXPECT_NE(logged_[0].find(": info: Version: "), std::string::npos) << logged_[0];
  EXPECT_EQ(logged_[5].substr(logged_[5].size() - 7), "info: \n");
}

TEST_F(InstallTest, BadPrefixEndsBeforeThePrefixQuestion) {
  auto p = make("C:\\", false, false, false, false);
  error::Error err = p->Install();
  ASSERT_EQ(err.kind(), plaudin::kValidationError);
  EXPECT_EQ(err.Text(), "invalid prefix: 'C:\\' is a windows root path");
  EXPECT_TRUE(titles(out_.str()).empty()) << out_.str();
  // No prompt was drawn and no key read.
  EXPECT_EQ(err_.str(), "");
}

TEST_F(InstallTest, FailedUninstallerLeavesTheShortcutsAndTheThanksOut) {
  // A folder where the uninstaller goes: the file cannot be created.
  std::string prefix = work_.Sub("z");
  ASSERT_FALSE(platform::MkdirAll(filepath::Join(prefix, "uninstaller.bat")));
  auto p = make(prefix, true, true, true, true);
  error::Error err = p->Install();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.kind(), error::kPlain);
  EXPECT_EQ(err.Message(), "failed to create " + filepath::Join(prefix, "uninstaller.bat"));
  auto t = titles(out_.str());
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back(), "Creating uninstaller ...");
  EXPECT_FALSE(plaudin::fsutil::Exists(filepath::Join(prefix, "zendrel.ico")));
  EXPECT_FALSE(plaudin::fsutil::Exists(home_.Sub("AppData")));
}

TEST_F(InstallTest, MissingNpcapEndsBeforeAnyTitle) {
  std::string empty = work_.Sub("root");
  ASSERT_FALSE(platform::MkdirAll(empty));
  testsupport::ScopedEnv sr("SystemRoot", empty.c_str());
  auto p = make(work_.Sub("z"), true, true, true, true);
  error::Error err = p->Install();
  ASSERT_EQ(err.kind(), plaudin::kNpcapNotFoundError);
  EXPECT_EQ(err.Detail(), filepath::Join(empty, "System32", "wpcap.dll"));
  EXPECT_EQ(err.Text().find(empty), std::string::npos);
  EXPECT_TRUE(titles(out_.str()).empty()) << out_.str();
}

TEST_F(InstallTest, UnsetSystemRootLooksBelowTheCurrentFolder) {
  testsupport::ScopedEnv sr("SystemRoot", nullptr);
  auto p = make(work_.Sub("z"), true, true, true, true);
  error::Error err = p->Install();
  if (!plaudin::fsutil::Exists(filepath::Join("System32", "wpcap.dll"))) {
    ASSERT_EQ(err.kind(), plaudin::kNpcapNotFoundError);
    EXPECT_EQ(err.Detail(), filepath::Join("System32", "wpcap.dll"));
  }
}

TEST(New, PrefixDefaultAndAsGiven) {
  plaudin::Config cfg;
  plaudin::Options o;
  o.Config = &cfg;
  EXPECT_EQ(plaudin::Plaudin::New(o)->prefix(), plaudin::fsutil::Expand(plaudin::settings.Prefix));
  o.Prefix = "~/zendrel";
  EXPECT_EQ(plaudin::Plaudin::New(o)->prefix(), "~/zendrel");
  EXPECT_EQ(&plaudin::Plaudin::New(o)->config(), &cfg);
}

TEST(Stages, DisplayBlocks) {
  plaudin::Config cfg{"h.example", std::string(32, 't'), "+0443", "ws"};
  stream::StringWriter out;
  plaudin::Options o;
  o.Config = &cfg;
  o.Prefix = "~\\z";
  o.Writer = &out;
  auto p = plaudin::Plaudin::New(o);
  p->displayPrefix();
  EXPECT_EQ(out.str(), "\n  zendrel will be installed in '~\\z'\n\n");
  out.clear();
  p->initOptions();
  p->displayOptions();
  EXPECT_EQ(out.str(), "\nHost:     h.example\nToken:    " + std::string(32, '*') + "\nPort:     +0443\nProtocol: ws\n\n");
}

}  // namespace
