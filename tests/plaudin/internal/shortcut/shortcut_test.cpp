#include "plaudin/internal/shortcut/shortcut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filepath/filepath.h"
#include "platform/files.h"
#include "support/files.h"
#include "support/powershell.h"
#include "support/recorder/fixture.h"
#include "support/temp_dir.h"

using plaudin::shortcut::Create;
using plaudin::shortcut::Quote;
using plaudin::shortcut::Script;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

using testsupport::kPowerShell;

// Puts the recorder into `dir` under PowerShell's name.
void installRecorder(const std::string& dir) {
  auto bytes = platform::ReadFile(testsupport::RecorderPath());
  ASSERT_TRUE(bytes) << bytes.error().Text();
  std::string target = filepath::Join(dir, kPowerShell);
  ASSERT_FALSE(platform::MkdirAll(dir));
  ASSERT_FALSE(platform::WriteFile(target, *bytes));
  ASSERT_FALSE(testsupport::Chmod(target, 0755));
}

}  // namespace

TEST(Quote, VerbatimString) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "''"},
      {"C:\\Program Files\\x", "'C:\\Program Files\\x'"},
      {"it's", "'it''s'"},
      {"''", "''''''"},
      {"a\u2018b\u2019c\u201Ad\u201Be", "'a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be'"},
      // Double typographic quotes are no single quotes.
      {"\u201Cx\u201D", "'\u201Cx\u201D'"},
      {"$env:PATH `n %PATH% \\\"", "'$env:PATH `n %PATH% \\\"'"},
      {"\xC3\xA9\xE2\x80\x97", "'\xC3\xA9\xE2\x80\x97'"},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

TEST(Script, StatementsInOrder) {
  EXPECT_EQ(Script("C:\\S\\a.lnk", "Start-Process x", "C:\\p\\i.ico"),
            "$link = (New-Object -ComObject WScript.Shell).CreateShortcut('C:\\S\\a.lnk'); "
            "$link.TargetPath = 'powershell'; "
            "$link.Arguments = '-Command \"Start-Process x\" '; "
            "$link.IconLocation = 'C:\\p\\i.ico'; "
            "$link.Save()");
  EXPECT_EQ(Script("a.lnk", "c", ""),
            "$link = (New-Object -ComObject WScript.Shell).CreateShortcut('a.lnk'); "
            "$link.TargetPath = 'powershell'; "
            "$link.Arguments = '-Command \"c\" '; "
            "$link.Save()");
}

TEST(Script, ValuesArriveUnchanged) {
  const std::string path = "C:\\Users\\O'Neil $x\\Start Menu\\it\u2019s `n %HOME%.lnk";
  const std::string command = "Start-Process -Verb runAs '-File \\\"C:\\a b\\p.ps1\\\"' powershell.exe";
  const std::string icon = "C:\\O'Neil\u2018 $y\\%z%.ico";
  EXPECT_EQ(Script(path, command, icon),
            "$link = (New-Object -ComObject WScript.Shell).CreateShortcut("
            "'C:\\Users\\O''Neil $x\\Start Menu\\it\u2019\u2019s `n %HOME%.lnk'); "
            "$link.TargetPath = 'powershell'; "
            "$link.Arguments = '-Command \"Start-Process -Verb runAs ''-File \\\"C:\\a b\\p.ps1\\\"'' "
            "powershell.exe\" '; "
            "$link.IconLocation = 'C:\\O''Neil\u2018\u2018 $y\\%z%.ico'; "
            "$link.Save()");
}

TEST(Create, RunsThePowerShellItIsGivenWithItsArguments) {
  TempDir tmp;
  std::string bin = tmp.Sub("bin dir");
  installRecorder(bin);
  testsupport::PowerShellAt ps(filepath::Join(bin, kPowerShell));
  std::string record = tmp.Sub("record");
  ScopedEnv file("RECORDER_OUT", record.c_str());
  ScopedEnv status("RECORDER_EXIT", nullptr);

  std::string lnk = filepath::Join(tmp.path(), "Start Menu", "a", "b", "it's.lnk");
  std::string command = "Start-Process -Verb runAs 'C:\\x\\u.bat'";
  ASSERT_FALSE(Create(lnk, command, "C:\\x\\u.ico"));

  auto info = platform::Stat(filepath::Dir(lnk));
  ASSERT_TRUE(info && info->IsDir());
  std::vector<std::string> want = {"-ExecutionPolicy", "Bypass", "-NoLogo", "-NoProfile", "-NonInteractive",
                                   "-Command", Script(lnk, command, "C:\\x\\u.ico")};
  EXPECT_EQ(testsupport::ReadRecord(record), std::vector<std::vector<std::string>>{want});

  // An existing folder is reused.
  ASSERT_FALSE(platform::Remove(record));
  ASSERT_FALSE(Create(lnk, command, ""));
  want.back() = Script(lnk, command, "");
  EXPECT_EQ(testsupport::ReadRecord(record), std::vector<std::vector<std::string>>{want});
}

TEST(Create, Failures) {
  TempDir tmp;
  std::string bin = tmp.Sub("bin");
  installRecorder(bin);
  std::string record = tmp.Sub("record");
  ScopedEnv file("RECORDER_OUT", record.c_str());
  std::string lnk = tmp.Sub(filepath::Join("menu", "x.lnk"));

  {
    testsupport::PowerShellAt ps(filepath::Join(bin, kPowerShell));
    ScopedEnv status("RECORDER_EXIT", "3");
    error::Error err = Create(lnk, "c", "");
    EXPECT_EQ(err.Text(), "failed to create shortcut " + lnk + ": exit status 3");
  }
  {
    std::string missing = filepath::Join(tmp.Sub("missing"), kPowerShell);
    testsupport::PowerShellAt ps(missing);
    ASSERT_FALSE(platform::Remove(record));
    error::Error err = Create(lnk, "c", "");
    EXPECT_EQ(err.Text(), "failed to create shortcut " + lnk + ": " + testsupport::PowerShellNotFound(missing));
    EXPECT_TRUE(testsupport::ReadRecord(record).empty());
  }
  {
    // There, but no program the system can start.
    std::string broken = tmp.Sub("broken");
    ASSERT_FALSE(platform::MkdirAll(broken));
    std::string program = filepath::Join(broken, kPowerShell);
    ASSERT_FALSE(platform::WriteFile(program, "not a program"));
    ASSERT_FALSE(testsupport::Chmod(program, 0755));
    testsupport::PowerShellAt ps(program);
    error::Error err = Create(lnk, "c", "");
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text().rfind("failed to create shortcut " + lnk + ": fork/exec " + program + ": ", 0), 0u)
        << err.Text();
    EXPECT_GT(err.Text().size(), ("failed to create shortcut " + lnk + ": fork/exec " + program + ": ").size());
  }
  {
    // A file where the folder should be: PowerShell is not started.
    testsupport::PowerShellAt ps(filepath::Join(bin, kPowerShell));
    tmp.Write("blocked", "x");
    std::string dir = tmp.Sub(filepath::Join("blocked", "menu"));
    error::Error err = Create(filepath::Join(dir, "x.lnk"), "c", "");
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "failed to create " + dir);
    EXPECT_NE(err.Text().find(dir + ": "), std::string::npos) << err.Text();
    EXPECT_TRUE(testsupport::ReadRecord(record).empty());
  }
}

// PowerShell by its full path below the system's folder, never one that PATH or the current
// directory offers: those are planted programs that the system cannot start, so a run of one
// would show as a start failure. The system's own may be there (Wine ships a stub) or not.
TEST(Create, RunsTheSystemsPowerShellNeverOneOnPathOrInTheCurrentDirectory) {
  TempDir tmp;
  for (const std::string& dir : {tmp.Sub("on path"), tmp.path()}) {
    ASSERT_FALSE(platform::MkdirAll(dir));
    for (const char* name : {"powershell", "powershell.exe"}) {
      ASSERT_FALSE(platform::WriteFile(filepath::Join(dir, name), "planted"));
      ASSERT_FALSE(testsupport::Chmod(filepath::Join(dir, name), 0755));
    }
  }
  ScopedEnv path("PATH", tmp.Sub("on path").c_str());
#ifndef _WIN32
  // The Linux build's system folder is SystemRoot's System32: here one without PowerShell.
  ScopedEnv root("SystemRoot", tmp.Sub("sys").c_str());
#endif
  auto system = platform::SystemProgram(plaudin::shortcut::kPowerShell);
  ASSERT_TRUE(system) << system.error().Text();
  auto old = platform::Getwd();
  ASSERT_TRUE(old);
  ASSERT_FALSE(platform::Chdir(tmp.path()));
  std::string lnk = tmp.Sub("x.lnk");
  error::Error err = Create(lnk, "c", "");
  ASSERT_FALSE(platform::Chdir(*old));
  if (err) {
    EXPECT_EQ(err.Text(), "failed to create shortcut " + lnk + ": " + testsupport::PowerShellNotFound(*system));
  }
#ifndef _WIN32
  EXPECT_TRUE(err);
  // Once the system has one, that one runs.
  auto bytes = platform::ReadFile(testsupport::RecorderPath());
  ASSERT_TRUE(bytes);
  ASSERT_FALSE(platform::MkdirAll(filepath::Dir(*system)));
  ASSERT_FALSE(platform::WriteFile(*system, *bytes));
  ASSERT_FALSE(testsupport::Chmod(*system, 0755));
  std::string record = tmp.Sub("record");
  ScopedEnv file("RECORDER_OUT", record.c_str());
  ASSERT_FALSE(Create(lnk, "c", ""));
  EXPECT_EQ(testsupport::ReadRecord(record).size(), 1u);
#endif
}
