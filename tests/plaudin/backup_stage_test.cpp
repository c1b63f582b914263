#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "filepath/filepath.h"
#include "log/log.h"
#include "platform/files.h"
#include "plaudin/errors.h"
#include "plaudin/plaudin.h"
#include "plaudin/settings_windows.h"
#include "support/temp_dir.h"
#include "support/zip_check.h"
#include "wallclock/wallclock.h"

namespace zipcheck = testsupport::zipcheck;

namespace {

using filepath::Join;

// An installer object on a prefix below a scratch folder, its console and log collected.
struct Stage {
  testsupport::TempDir t;
  std::string prefix = t.Sub("prefix");
  plaudin::Config config;
  stream::StringWriter out;
  std::string log;
  std::unique_ptr<plaudin::Plaudin> p;

  explicit Stage(bool force) {
    plaudin::Options o;
    o.Config = &config;
    o.Prefix = prefix;
    o.Batch = true;
    o.Force = force;
    o.Writer = &out;
    p = plaudin::Plaudin::New(o);
    logging::SetSink([this](std::string_view line) { log += line; });
  }
  ~Stage() { logging::SetSink({}); }

  std::string Folder() const { return Join(prefix, "var", "zendrel"); }
  // The backup's path as the stage announced it.
  std::string Announced() const {
    const std::string head = "\n  Compressing installed zendrel to ";
    size_t end = out.str().find(" ...\n");
    if (out.str().rfind(head, 0) != 0 || end == std::string::npos) return "";
    return out.str().substr(head.size(), end - head.size());
  }
};

std::string nameAt(std::time_t t) { return plaudin::backupName(wallclock::LocalTime(t)); }

TEST(BackupStage, SavesEverythingButVarIntoANewFileNamedByTheTime) {
  Stage s(false);
  s.t.Write("prefix/env/Lib/os.py", "import sys\n");
  s.t.Write("prefix/uninstaller.bat", "@echo off\r\n");
  s.t.Write("prefix/var/zendrel/zendrel_20200101000000.zip", "an earlier backup");
  s.t.Write("prefix/var/run/agent.pid", "42");
  std::time_t before = std::time(nullptr);
  error::Error err = s.p->backupZendrel();
  std::time_t after = std::time(nullptr);
  ASSERT_FALSE(err) << err.Text();

  std::string path = s.Announced();
  EXPECT_EQ(s.out.str(), "\n  Compressing installed zendrel to " + path + " ...\n\n");
  EXPECT_EQ(filepath::Dir(path), s.Folder());
  std::string name = filepath::Base(path);
  bool timely = false;
  for (std::time_t t = before; t <= after; t++) timely = timely || name == nameAt(t);
  EXPECT_TRUE(timely) << name;
  EXPECT_EQ(zipcheck::Names(zipcheck::ReadBack(path)),
            (std::vector<std::string>{"env/", "env/Lib/", "env/Lib/os.py", "uninstaller.bat"}));
  EXPECT_NE(s.log.find("info: Compressing 2 files into " + path + "\n"), std::string::npos) << s.log;
  EXPECT_EQ(s.t.Read("prefix/var/zendrel/zendrel_20200101000000.zip"), "an earlier backup");
}

// The first backup of an installation makes var and var/zendrel; an empty prefix gives an
// archive without entries.
TEST(BackupStage, EmptyPrefixWithoutVar) {
  Stage s(false);
  ASSERT_FALSE(platform::MkdirAll(s.prefix));
  ASSERT_FALSE(s.p->backupZendrel());
  std::string path = s.Announced();
  ASSERT_FALSE(path.empty()) << s.out.str();
  EXPECT_TRUE(zipcheck::ReadBack(path).entries.empty());
  auto folder = platform::Stat(s.Folder());
  EXPECT_TRUE(folder && folder->IsDir());
}

// A second backup within the same second finds its name taken. The names of the next seconds
// are taken too, so that the clock cannot step past them during the test.
TEST(BackupStage, TakenNameFailsOrGoesOnUnderForce) {
  for (bool force : {false, true}) {
    SCOPED_TRACE(force ? "force" : "no force");
    Stage s(force);
    s.t.Write("prefix/uninstaller.bat", "@echo off\r\n");
    std::time_t now = std::time(nullptr);
    for (int i = 0; i < 4; i++) s.t.Write(Join("prefix", "var", "zendrel", nameAt(now + i)), "taken");

    error::Error err = s.p->backupZendrel();
    std::string path = s.Announced();
    ASSERT_FALSE(path.empty()) << s.out.str();
    std::string text = "file already exists: " + path;
    std::string head = "\n  Compressing installed zendrel to " + path + " ...\n";
    if (!force) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.kind(), plaudin::kBackupFailedError);
      EXPECT_EQ(err.Text(), text);
      EXPECT_EQ(err.Detail(), s.prefix);
      EXPECT_EQ(err.Cause().Text(), text);
      EXPECT_EQ(s.out.str(), head);
      EXPECT_EQ(s.log.find("Failed to compress"), std::string::npos);
    } else {
      EXPECT_FALSE(err) << err.Text();
      EXPECT_EQ(s.out.str(),
                head + "  Failed to backup zendrel but continue installation because of -force\n\n");
      EXPECT_NE(s.log.find(": info: Failed to compress installed zendrel: " + text + "\n"), std::string::npos)
          << s.log;
    }
    auto kept = platform::ReadFile(path);
    EXPECT_TRUE(kept && *kept == "taken");
  }
}

// A partial backup that a killed run left is removed, and the log says so; what is no partial
// backup stays. A backup that fails, with or without force, leaves no file of its own.
TEST(BackupStage, PartialFilesOfKilledRunsAndFailedBackupsAreRemoved) {
  for (bool force : {false, true}) {
    SCOPED_TRACE(force ? "force" : "no force");
    Stage s(force);
    s.t.Write("prefix/uninstaller.bat", "@echo off\r\n");
    const std::string stale = "zendrel_20200101000000.zip.partial";
    s.t.Write(Join("prefix", "var", "zendrel", stale), "PK truncated");
    for (const char* other : {"notes.partial", "other_1.zip.partial", "zendrel_20200101000000.zip"}) {
      s.t.Write(Join("prefix", "var", "zendrel", other), "kept");
    }
#ifndef _WIN32
    // A link whose target is missing fails the walk after the archive was begun.
    ASSERT_FALSE(platform::Symlink("nowhere", Join(s.prefix, "zz-dangling")));
#endif
    error::Error err = s.p->backupZendrel();
    const std::string path = s.Announced();
    ASSERT_FALSE(path.empty()) << s.out.str();
    EXPECT_NE(s.log.find("info: Removed the partial backup " + Join(s.Folder(), stale) + " of an earlier run\n"),
              std::string::npos)
        << s.log;
    auto left = platform::ReadDir(s.Folder());
    ASSERT_TRUE(left);
    std::vector<std::string> names;
    for (const auto& e : *left) names.push_back(e.name);
    std::vector<std::string> want = {"notes.partial", "other_1.zip.partial", "zendrel_20200101000000.zip"};
#ifdef _WIN32
    ASSERT_FALSE(err) << err.Text();
    want.push_back(filepath::Base(path));
    std::sort(want.begin(), want.end());
#else
    EXPECT_EQ(static_cast<bool>(err), !force) << err.Text();
#endif
    EXPECT_EQ(names, want);
  }
}

}  // namespace
