#include "plaudin/settings_windows.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

TEST(Settings, CompiledInValue) {
  const plaudin::Settings& s = plaudin::settings;
  EXPECT_EQ(s.Statics.VersionsPath, "/assets/windows/versions.json");
  EXPECT_EQ(s.Statics.UninstallerPath, "/assets/internal/uninstaller.bat");
  ASSERT_EQ(s.Archives.size(), 3u);
  const plaudin::settingsArchive want[] = {{"/assets/windows/skeleton.tar.gz", "", 1},
                                           {"/assets/windows/initial.tar.gz", "", 0},
                                           {"/assets/windows/zendrel.tar.gz", "env", 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.Archives[i].Path, want[i].Path);
    EXPECT_EQ(s.Archives[i].Dest, want[i].Dest);
    EXPECT_EQ(s.Archives[i].Behavior, want[i].Behavior);
  }
}

TEST(Settings, BackupName) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  EXPECT_EQ(plaudin::backupName(t), "zendrel_20260102030405.zip");
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 58;
  EXPECT_EQ(plaudin::backupName(t), "zendrel_20261231235958.zip");
}

#ifdef _WIN32
const char* const kData = "C:\\ProgramData";
const char* const kDataSlash = "C:\\ProgramData\\";
const char* const kWant = "C:\\ProgramData\\Brennick\\zendrel";
const char* const kRelative = "Brennick\\zendrel";
#else
const char* const kData = "/var/lib/data";
const char* const kDataSlash = "/var/lib/data/";
const char* const kWant = "/var/lib/data/Brennick/zendrel";
const char* const kRelative = "Brennick/zendrel";
#endif

TEST(Settings, DefaultPrefixFromProgramData) {
  const std::pair<const char*, const char*> cases[] = {
      {kData, kWant}, {kDataSlash, kWant}, {nullptr, kRelative}, {"", kRelative}};
  for (auto [value, want] : cases) {
    testsupport::ScopedEnv env("ProgramData", value);
    plaudin::setDefaultPrefix();
    EXPECT_EQ(plaudin::settings.Prefix, want) << (value ? value : "(unset)");
  }
  plaudin::settings.Prefix.clear();
}

#ifdef _WIN32
TEST(Settings, ProgramDataNameIsCaseBlind) {
  testsupport::ScopedEnv unset("ProgramData", nullptr);
  testsupport::ScopedEnv env("PROGRAMDATA", "D:\\Data");
  plaudin::setDefaultPrefix();
  EXPECT_EQ(plaudin::settings.Prefix, "D:\\Data\\Brennick\\zendrel");
  plaudin::settings.Prefix.clear();
}
#endif

}  // namespace
