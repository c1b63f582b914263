#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filepath/filepath.h"
#include "log/log.h"
#include "platform/files.h"
#include "plaudin/assets_windows.h"
#include "plaudin/errors.h"
#include "plaudin/internal/shortcut/shortcut.h"
#include "plaudin/plaudin.h"
#include "stream/stream.h"
#include "support/files.h"
#include "support/powershell.h"
#include "support/recorder/fixture.h"
#include "support/temp_dir.h"

using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

using testsupport::kPowerShell;

const std::string kZendrelIco("\0\0\1\0zendrel\r\n\x89icon", 17);
const std::string kUninstallerIco("\0\0\1\0uninstaller\n\xff", 17);

// The console and the log in one text, in the order they were written.
struct Installer : stream::Writer {
  explicit Installer(const std::string& prefix) {
    plaudin::Options o;
    o.Config = &config;
    o.Prefix = prefix;
    o.Batch = true;
    o.Writer = this;
    o.ErrorWriter = &err;
    p = plaudin::Plaudin::New(o);
    logging::SetSink([this](std::string_view line) { both += "LOG " + std::string(line); });
  }
  ~Installer() override { logging::SetSink({}); }
  error::Error Write(std::string_view d) override {
    out += d;
    both += d;
    return {};
  }
  plaudin::Config config;
  std::string out, both;
  stream::StringWriter err;
  std::unique_ptr<plaudin::Plaudin> p;
};

struct Assets {
  explicit Assets(std::vector<std::pair<std::string, std::string>> files) : table(plaudin::assets::Table::FromFiles(files)) {
    plaudin::assets::Mount(&table);
  }
  ~Assets() { plaudin::assets::Mount(nullptr); }
  plaudin::assets::Table table;
};

std::string menuFolder(const std::string& profile) {
  return filepath::Join(profile, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs", "Brennick",
                        "zendrel");
}

const char* const kNames[] = {"zendrel (PowerShell)", "zendrel (Cmd)", "Uninstall zendrel"};

}  // namespace

TEST(ShortcutsStage, WithoutPowerShellEveryShortcutFailsAndTheStageGoesOn) {
  TempDir tmp;
  Assets a({{"/assets/internal/zendrel.ico", kZendrelIco}, {"/assets/internal/uninstaller.ico", kUninstallerIco}});
  std::string prefix = tmp.Sub("pre fix");
  ASSERT_FALSE(platform::MkdirAll(prefix));
  // Earlier, longer icons are replaced completely.
  tmp.Write("pre fix/zendrel.ico", std::string(100, 'o'));
  std::string home = tmp.Sub("home");
  ScopedEnv profile("USERPROFILE", home.c_str());
  const std::string missing = filepath::Join(tmp.Sub("nothing here"), kPowerShell);
  testsupport::PowerShellAt ps(missing);
  const std::string notFound = testsupport::PowerShellNotFound(missing);

  Installer in(prefix);
  ASSERT_FALSE(in.p->createShortcuts());
  EXPECT_EQ(tmp.Read("pre fix/zendrel.ico"), kZendrelIco);
  EXPECT_EQ(tmp.Read("pre fix/uninstaller.ico"), kUninstallerIco);

  std::string folder = menuFolder(home);
  std::string want = "\n  Extracting icon files from assets ...\n  Creating shortcut files in " + folder + " ...\n";
  for (const char* name : kNames) {
    want += std::string("  Failed to create shortcut '") + name + "'. Please create it manually.\n";
  }
  EXPECT_EQ(in.out, want + "\n");

  // Each log line comes before its console line and carries Create's full text.
  const char* const files[] = {"zendrel (PowerShell).lnk", "zendrel (Cmd).lnk", "Uninstall zendrel.lnk"};
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    std::string log = std::string("info: Failed to create shortcut '") + kNames[i] + "': failed to create shortcut " +
                      filepath::Join(folder, files[i]) + ": " + notFound + "\n";
    size_t l = in.both.find(log, at);
    ASSERT_NE(l, std::string::npos) << log << "\n" << in.both;
    size_t c = in.both.find(std::string("  Failed to create shortcut '") + kNames[i] + "'.", l);
    ASSERT_NE(c, std::string::npos);
    EXPECT_EQ(in.both.rfind("LOG ", l), in.both.rfind('\n', l) + 1);
    at = c;
  }
}

TEST(ShortcutsStage, CreatesTheThreeShortcuts) {
  TempDir tmp;
  Assets a({{"/assets/internal/zendrel.ico", kZendrelIco}, {"/assets/internal/uninstaller.ico", kUninstallerIco}});
  std::string prefix = tmp.Sub("it's $x %y% `z");
  ASSERT_FALSE(platform::MkdirAll(prefix));
  std::string home = tmp.Sub("home");
  std::string bin = tmp.Sub("bin");
  std::string record = tmp.Sub("record");
  auto bytes = platform::ReadFile(testsupport::RecorderPath());
  ASSERT_TRUE(bytes);
  ASSERT_FALSE(platform::MkdirAll(bin));
  ASSERT_FALSE(platform::WriteFile(filepath::Join(bin, kPowerShell), *bytes));
  ASSERT_FALSE(testsupport::Chmod(filepath::Join(bin, kPowerShell), 0755));
  ScopedEnv profile("USERPROFILE", home.c_str());
  testsupport::PowerShellAt ps(filepath::Join(bin, kPowerShell));
  ScopedEnv out("RECORDER_OUT", record.c_str());

  Installer in(prefix);
  ASSERT_FALSE(in.p->createShortcuts());
  std::string folder = menuFolder(home);
  EXPECT_EQ(in.out, "\n  Extracting icon files from assets ...\n  Creating shortcut files in " + folder + " ...\n\n");

  // The prefix as it stands inside a verbatim string.
  std::string q = prefix;
  for (size_t i = q.find('\''); i != std::string::npos; i = q.find('\'', i + 2)) q.insert(i, 1, '\'');
  struct Want {
    const char* file;
    std::string command;
    std::string icon;
  } wants[] = {
      {"zendrel (PowerShell).lnk",
       "Start-Process -Verb runAs -ArgumentList '-NoExit -ExecutionPolicy RemoteSigned -File \\\"" + q +
           "\\Prompts\\prompt.ps1\\\"' powershell.exe",
       prefix + "\\zendrel.ico"},
      {"zendrel (Cmd).lnk", "Start-Process -Verb runAs '" + q + "\\Prompts\\prompt.bat'", prefix + "\\zendrel.ico"},
      {"Uninstall zendrel.lnk", "Start-Process -Verb runAs '" + q + "\\uninstaller.bat'", prefix + "\\uninstaller.ico"},
  };
  std::vector<std::vector<std::string>> calls;
  for (const Want& w : wants) {
    calls.push_back({"-ExecutionPolicy", "Bypass", "-NoLogo", "-NoProfile", "-NonInteractive", "-Command",
                     plaudin::shortcut::Script(filepath::Join(folder, w.file), w.command, w.icon)});
  }
  EXPECT_EQ(testsupport::ReadRecord(record), calls);
}

TEST(ShortcutsStage, UnsetProfileGivesAFolderBelowTheCurrentDirectory) {
  TempDir tmp;
  Assets a({{"/assets/internal/zendrel.ico", kZendrelIco}, {"/assets/internal/uninstaller.ico", kUninstallerIco}});
  ScopedEnv profile("USERPROFILE", nullptr);
  testsupport::PowerShellAt ps(filepath::Join(tmp.Sub("nothing here"), kPowerShell));
  auto old = platform::Getwd();
  ASSERT_TRUE(old);
  ASSERT_FALSE(platform::Chdir(tmp.path()));
  Installer in(tmp.path());
  error::Error err = in.p->createShortcuts();
  ASSERT_FALSE(platform::Chdir(*old));
  ASSERT_FALSE(err);
  std::string folder = menuFolder("");
  EXPECT_EQ(folder.rfind("AppData", 0), 0u);
  EXPECT_NE(in.out.find("  Creating shortcut files in " + folder + " ...\n"), std::string::npos) << in.out;
  auto info = platform::Stat(tmp.Sub(folder));
  EXPECT_TRUE(info && info->IsDir());
}

TEST(ShortcutsStage, IconFailures) {
  TempDir tmp;
  {
    SCOPED_TRACE("missing asset");
    Assets a({{"/assets/internal/zendrel.ico", kZendrelIco}});
    Installer in(tmp.path());
    error::Error err = in.p->createShortcuts();
    EXPECT_EQ(err.kind(), plaudin::kCriticalError);
    EXPECT_EQ(err.Text(), "failed to open /assets/internal/uninstaller.ico: file does not exist");
    EXPECT_EQ(tmp.Read("zendrel.ico"), kZendrelIco);
    EXPECT_EQ(in.out, "\n  Extracting icon files from assets ...\n");
  }
  {
    SCOPED_TRACE("unwritable icon");
    Assets a({{"/assets/internal/zendrel.ico", kZendrelIco}, {"/assets/internal/uninstaller.ico", kUninstallerIco}});
    std::string prefix = tmp.Sub("missing");
    std::string target = filepath::Join(prefix, "zendrel.ico");
    Installer in(prefix);
    error::Error err = in.p->createShortcuts();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.kind(), error::kPlain);
    EXPECT_EQ(err.Message(), "failed to create " + target);
    EXPECT_EQ(error::Innermost(err).Text().rfind("open " + target + ": ", 0), 0u) << err.Text();
    EXPECT_EQ(in.out, "\n  Extracting icon files from assets ...\n");
  }
}
