#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "filepath/filepath.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/security.h"
#include "plaudin/assets_windows.h"
#include "plaudin/errors.h"
#include "plaudin/internal/fsutil/fsutil.h"
#include "plaudin/plaudin.h"
#include "plaudin/prefix_security.h"
#include "plaudin/settings_windows.h"
#include "plaudin/startup.h"
#include "support/owners.h"
#include "support/recorder/fixture.h"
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
  void TearDown() override {
    logging::SetSink({});
    plaudin::assets::Mount(&plaudin::embeddedTable());
    platform::SetAccessListCallForTesting({});
    platform::SetCreateFolderCallForTesting({});
    platform::SetTrustQueryForTesting({});
  }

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

// A damaged installer is found out before it reads the installed settings through the product's
// control script, backs up, asks or prints a title: even a backup that would fail cannot end it
// otherwise.
TEST_F(InstallTest, DamagedArchiveEndsBeforeAnythingRunsOrIsBackedUp) {
  const std::string prefix = work_.Sub("zendrel");
  ASSERT_FALSE(make(prefix, true, true, true, true)->Install());
  ASSERT_TRUE(testsupport::WriteForwarder(filepath::Join(prefix, "Scripts", "zendrel.bat")));
  ASSERT_FALSE(platform::WriteFile(filepath::Join(prefix, "env", "stale.txt"), "first runtime"));
  const std::string backups = filepath::Join(prefix, "var", "zendrel");
  ASSERT_FALSE(platform::MkdirAll(backups));
  const std::time_t now = std::time(nullptr);
  for (int s = -2; s < 90; ++s) {
    const std::time_t at = now + s;
    ASSERT_FALSE(platform::WriteFile(filepath::Join(backups, plaudin::backupName(*std::localtime(&at))), "taken"));
  }
  auto names = [&backups] {
    std::vector<std::string> n;
    auto dir = platform::ReadDir(backups);
    for (const auto& e : *dir) n.push_back(e.name);
    std::sort(n.begin(), n.end());
    return n;
  };
  const std::vector<std::string> before = names();

  // The last archive with its stored checksum changed: only a pass to the stream's end finds it.
  std::vector<std::pair<std::string, std::string>> files;
  for (const plaudin::settingsArchive& a : plaudin::settings.Archives) {
    auto data = plaudin::assets::ReadFile(a.Path);
    ASSERT_TRUE(data) << a.Path;
    files.emplace_back(a.Path, *data);
  }
  ASSERT_FALSE(files.empty());
  std::string& last = files.back().second;
  last[last.size() - 8] = static_cast<char>(last[last.size() - 8] ^ 0x55);
  const plaudin::assets::Table damaged = plaudin::assets::Table::FromFiles(files);
  plaudin::assets::Mount(&damaged);

  const std::string rec = work_.Sub("rec");
  testsupport::ScopedEnv recorder("RECORDER_OUT", rec.c_str());
  for (bool batch : {true, false}) {
    SCOPED_TRACE(batch ? "batch" : "interactive");
    out_.clear();
    err_.clear();
    error::Error err = make(prefix, batch, false, false, false)->Install();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.kind(), plaudin::kCriticalError) << err.Text();
    EXPECT_EQ(err.Text(), "damaged archive " + files.back().first + ": gzip: checksum error");
    EXPECT_TRUE(titles(out_.str()).empty()) << out_.str();
    EXPECT_EQ(err_.str(), "");
    EXPECT_TRUE(testsupport::ReadRecord(rec).empty());
    EXPECT_EQ(names(), before);
    auto stale = platform::ReadFile(filepath::Join(prefix, "env", "stale.txt"));
    EXPECT_TRUE(stale && *stale == "first runtime");
  }
}

// The prefix is made absolute once, against the working folder; only an interactive run keeps a
// leading tilde, for the prompt to expand in the answer.
TEST(New, PrefixDefaultAndAsGiven) {
  auto wd = platform::Getwd();
  ASSERT_TRUE(wd);
  const std::string sep(1, filepath::kSeparator);
  const std::string def = plaudin::fsutil::Expand(plaudin::settings.Prefix);
  struct Case {
    std::string prefix;
    bool batch;
    std::string want;
  } cases[] = {
      {"", true, filepath::IsAbs(def) ? filepath::Clean(def) : filepath::Join(*wd, def)},
      {"~" + sep + "zendrel", false, "~" + sep + "zendrel"},
      {"~" + sep + "zendrel", true, filepath::Join(*wd, "~", "zendrel")},
      {"zrel", true, filepath::Join(*wd, "zrel")},
      {"zrel", false, filepath::Join(*wd, "zrel")},
      {"a" + sep + "." + sep + "b" + sep + ".." + sep + "zrel" + sep, true, filepath::Join(*wd, "a", "zrel")},
      {*wd + sep + "x" + sep + "..", true, *wd},
      // Kept as written, for its refusal to name it.
      {"C:\\", true, "C:\\"},
#ifdef _WIN32
      {"\\\\?\\" + *wd + "\\zrel", true, *wd + "\\zrel"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    plaudin::Config cfg;
    plaudin::Options o;
    o.Config = &cfg;
    o.Prefix = c.prefix;
    o.Batch = c.batch;
    auto p = plaudin::Plaudin::New(o);
    EXPECT_EQ(p->prefix(), c.want);
    EXPECT_EQ(&p->config(), &cfg);
  }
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

// One list set through the seam, with how many entries its folder held at that moment.
struct ListCall {
  std::string path;
  std::string sddl;
  bool isProtected;
  size_t entries;
  bool operator==(const ListCall&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ListCall& c) {
  return os << c.path << " " << c.sddl << (c.isProtected ? " protected " : " ") << c.entries;
}

std::vector<ListCall>* recordLists(std::vector<ListCall>* calls, const std::string& failing = "") {
  platform::SetAccessListCallForTesting([=](const std::string& path, const std::string& sddl, bool prot) {
    auto dir = platform::ReadDir(path);
    calls->push_back({path, sddl, prot, dir ? dir->size() : 0});
    if (path == failing) return error::Error::New("SetNamedSecurityInfo " + path + ": Access is denied.");
    return error::Error();
  });
  return calls;
}

TEST_F(InstallTest, ListsAreSetBeforeAnythingGoesBelowThem) {
  const std::string parent = work_.Sub("Brennick");
  const std::string prefix = filepath::Join(parent, "zendrel");
  const std::string etc = filepath::Join(prefix, "etc");
  const std::string var = filepath::Join(prefix, "var");
  using plaudin::kPrefixAccessList;
  using plaudin::kPrivateAccessList;

  std::vector<ListCall> calls;
  recordLists(&calls);
  // Folders made with their list from the start, empty at that moment.
  platform::SetCreateFolderCallForTesting([&calls](const std::string& path, const std::string& sddl) {
    const bool existed = platform::Lstat(path).has_value();
    if (error::Error e = platform::MkdirAll(path)) return e;
    calls.push_back({"mkdir " + path, sddl, existed, platform::ReadDir(path)->size()});
    return error::Error();
  });
  error::Error err = make(prefix, true, true, true, true)->Install();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(calls, (std::vector<ListCall>{
                       {"mkdir " + parent, kPrefixAccessList, false, 0},
                       {"mkdir " + prefix, kPrefixAccessList, false, 0},
                       {"mkdir " + etc, kPrivateAccessList, false, 0},
                       {"mkdir " + var, kPrivateAccessList, false, 0},
                   }));

  // Again, with a backup: the prefix gets its list and owner before anything else, var is closed
  // before the backup goes into it, and etc before the archives write there again.
  const size_t prefixEntries = platform::ReadDir(prefix)->size();
  const size_t etcEntries = platform::ReadDir(etc)->size();
  calls.clear();
  err = make(prefix, true, true, false, true)->Install();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(calls, (std::vector<ListCall>{
                       {prefix, kPrefixAccessList, true, prefixEntries},
                       {var, kPrivateAccessList, true, 0},
                       {etc, kPrivateAccessList, true, etcEntries},
                       {var, kPrivateAccessList, true, 1},
                   }));
  // Beside what the product keeps there (on Windows the stand-in's service state).
  auto kept = platform::ReadDir(filepath::Join(var, "zendrel"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(std::count_if(kept->begin(), kept->end(), [](const platform::DirEntry& e) { return e.name.ends_with(".zip"); }), 1);
}

TEST_F(InstallTest, AListThatCannotBeSetEndsTheRun) {
  const std::string parent = work_.Sub("Brennick");
  const std::string prefix = filepath::Join(parent, "zendrel");
  const std::string installing = "Installing zendrel into " + prefix + " ...";
  const std::string prefixTitle =
      "zendrel will be installed into the following zendrel installation directory (Prefix):";
  struct Case {
    std::string failing;
    bool existing;  // the prefix exists and is backed up
    std::string lastTitle;
  };
  const Case cases[] = {
      {prefix, true, prefixTitle},
      {filepath::Join(prefix, "etc"), true, installing},
      {filepath::Join(prefix, "var"), true, "Backing up the installed zendrel ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    ASSERT_FALSE(platform::RemoveAll(parent));
    if (c.existing) {
      ASSERT_FALSE(platform::MkdirAll(filepath::Join(prefix, "etc")));
      ASSERT_FALSE(platform::MkdirAll(filepath::Join(prefix, "var")));
    }
    out_.clear();
    std::vector<ListCall> calls;
    recordLists(&calls, c.failing);
    auto p = make(prefix, true, true, false, true);
    error::Error err = p->Install();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.kind(), error::kPlain);
    EXPECT_EQ(error::Innermost(err).Text(), "SetNamedSecurityInfo " + c.failing + ": Access is denied.");
    EXPECT_EQ(titles(out_.str()).back(), c.lastTitle);
    // Nothing extracted.
    EXPECT_FALSE(plaudin::fsutil::Exists(filepath::Join(prefix, "Scripts")));
  }
}

TEST_F(InstallTest, AFolderThatCannotBeMadeClosedEndsTheRun) {
  const std::string parent = work_.Sub("Brennick");
  const std::string prefix = filepath::Join(parent, "zendrel");
  for (const std::string& failing : {parent, prefix, filepath::Join(prefix, "etc")}) {
    SCOPED_TRACE(failing);
    ASSERT_FALSE(platform::RemoveAll(parent));
    out_.clear();
    platform::SetCreateFolderCallForTesting([&failing](const std::string& path, const std::string&) {
      if (path == failing) return error::Error::New("mkdir " + path + ": Access is denied.");
      return platform::MkdirAll(path);
    });
    error::Error err = make(prefix, true, true, true, true)->Install();
    ASSERT_TRUE(err);
    EXPECT_EQ(error::Innermost(err).Text(), "mkdir " + failing + ": Access is denied.");
    EXPECT_EQ(titles(out_.str()).back(), "Installing zendrel into " + prefix + " ...");
    EXPECT_FALSE(plaudin::fsutil::Exists(filepath::Join(prefix, "Scripts")));
  }
}

using testsupport::kStranger;

// A path of another user's in an existing installation, or above it: the run ends right after the
// prefix's title, with the control script never run and nothing written into the prefix.
TEST_F(InstallTest, AnUntrustedPathRunsNothingAndWritesNothing) {
  const std::string prefix = filepath::Join(work_.Sub("Brennick"), "zendrel");
  const std::string scripts = filepath::Join(prefix, "Scripts");
  const std::string prefixTitle =
      "zendrel will be installed into the following zendrel installation directory (Prefix):";
  struct Case {
    const char* name;
    bool script;
    std::string stranger;
    bool skipConfig;
  };
  const Case cases[] = {
      {"the script", true, filepath::Join(scripts, "zendrel.bat"), false},
      {"the agent", true, filepath::Join(prefix, "env", "Scripts", "zendrel.exe"), false},
      {"a file planted in env", true, filepath::Join(prefix, "env", "planted.dll"), true},
      {"the prefix without a script", false, prefix, false},
      {"a runtime folder without a script", false, filepath::Join(prefix, "env", "Scripts"), true},
      {"a parent", true, work_.Sub("Brennick"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(platform::RemoveAll(prefix));
    ASSERT_FALSE(platform::MkdirAll(scripts));
    if (c.script) {
      ASSERT_TRUE(testsupport::WriteForwarder(filepath::Join(scripts, "zendrel.bat")));
    }
    ASSERT_FALSE(platform::MkdirAll(filepath::Join(prefix, "env", "Scripts")));
    ASSERT_FALSE(platform::WriteFile(filepath::Join(prefix, "env", "Scripts", "zendrel.exe"), "MZ"));
    ASSERT_FALSE(platform::WriteFile(filepath::Join(prefix, "env", "planted.dll"), "MZ"));
    const size_t entries = platform::ReadDir(prefix)->size();
    const std::string rec = work_.Sub("rec");
    testsupport::ScopedEnv recorder("RECORDER_OUT", rec.c_str());
    platform::SetTrustQueryForTesting(
        [&](const std::string& path, platform::TrustUse) -> error::Result<platform::Distrust> {
          if (path == c.stranger) return kStranger;
          return platform::Distrust{};
        });
    out_.clear();
    error::Error err = make(prefix, true, c.skipConfig, false, false)->Install();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.kind(), error::kPlain);
    EXPECT_EQ(err.Text().rfind(c.stranger + " is owned by " + kStranger.who + ", so nothing is ", 0), 0u) << err.Text();
    EXPECT_EQ(titles(out_.str()).back(), prefixTitle);
    EXPECT_TRUE(testsupport::ReadRecord(rec).empty());
    EXPECT_EQ(platform::ReadDir(prefix)->size(), entries);
  }
}

// Missing at the run's first check, the prefix is made by another user while the run goes on (the
// settings being confirmed): the stage that would use it first runs nothing from it, removes
// nothing and writes nothing into it.
TEST_F(InstallTest, APrefixThatAppearsAfterTheCheckIsRefusedBeforeItIsUsed) {
  const std::string prefix = filepath::Join(work_.Sub("Brennick"), "zendrel");
  struct Case {
    const char* name;
    const char* madeAt;  // the title after which it appears
    bool noBackup;
    std::string lastTitle;
  };
  const Case cases[] = {
      {"before the backup", "zendrel will connect to your space", false, "Backing up the installed zendrel ..."},
      {"before the installation", "Installing zendrel into", true, "Installing zendrel into " + prefix + " ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(platform::RemoveAll(work_.Sub("Brennick")));
    const std::string rec = work_.Sub("rec");
    testsupport::ScopedEnv recorder("RECORDER_OUT", rec.c_str());
    platform::SetTrustQueryForTesting(
        [&](const std::string& path, platform::TrustUse) -> error::Result<platform::Distrust> {
          if (path == prefix) return kStranger;
          return platform::Distrust{};
        });
    // Writes the titles on, and makes the installation when the given one passes.
    struct Appearing : stream::Writer {
      stream::Writer* out;
      const char* at;
      std::string prefix;
      error::Error Write(std::string_view data) override {
        if (at != nullptr && data.find(at) != std::string_view::npos) {
          at = nullptr;
          const std::string scripts = filepath::Join(prefix, "Scripts");
          EXPECT_FALSE(platform::MkdirAll(scripts));
          EXPECT_TRUE(testsupport::WriteForwarder(filepath::Join(scripts, "zendrel.bat")));
          EXPECT_FALSE(platform::MkdirAll(filepath::Join(prefix, "env", "Scripts")));
          EXPECT_FALSE(platform::WriteFile(filepath::Join(prefix, "env", "Scripts", "zendrel.exe"), "MZ"));
        }
        return out->Write(data);
      }
    } appearing;
    appearing.out = &out_;
    appearing.at = c.madeAt;
    appearing.prefix = prefix;
    out_.clear();
    plaudin::Options o;
    o.Config = &config_;
    o.Prefix = prefix;
    o.Batch = true;
    o.NoBackup = c.noBackup;
    o.SkipService = true;
    o.Reader = &in_;
    o.Writer = &appearing;
    o.ErrorWriter = &err_;
    error::Error err = plaudin::Plaudin::New(o)->Install();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.kind(), error::kPlain);
    EXPECT_EQ(err.Text().rfind(prefix + " is owned by " + kStranger.who + ", so nothing is ", 0), 0u) << err.Text();
    EXPECT_EQ(titles(out_.str()).back(), c.lastTitle);
    EXPECT_TRUE(testsupport::ReadRecord(rec).empty());
    auto entries = platform::ReadDir(prefix);
    ASSERT_TRUE(entries);
    std::vector<std::string> names;
    for (const platform::DirEntry& e : *entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Scripts", "env"}));
    EXPECT_TRUE(plaudin::fsutil::Exists(filepath::Join(prefix, "env", "Scripts", "zendrel.exe")));
  }
}

}  // namespace
