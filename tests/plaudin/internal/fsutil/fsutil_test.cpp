#include "plaudin/internal/fsutil/fsutil.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/temp_dir.h"

using plaudin::fsutil::Exists;
using plaudin::fsutil::Expand;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

struct Home {
  const char* drive;
  const char* path;
  const char* profile;
};

}  // namespace

TEST(Expand, HomeFromTheEnvironment) {
  struct Case {
    Home home;
    const char* in;
    const char* want;
  } cases[] = {
      {{"C:", "\\Users\\name", nullptr}, "~", "C:\\Users\\name"},
      {{"C:", "\\Users\\name", nullptr}, "~\\Downloads", "C:\\Users\\name\\Downloads"},
      {{"C:", "\\Users\\name", nullptr}, "~/Downloads", "C:\\Users\\name/Downloads"},
      {{"C:", "\\Users\\name", nullptr}, "~abc", "C:\\Users\\nameabc"},
      {{"C:", "\\Users\\name", nullptr}, "~~", "C:\\Users\\name~"},
      {{"C:", "\\Users\\name", nullptr}, "C:\\a~b", "C:\\a~b"},
      {{"C:", "\\Users\\name", nullptr}, "", ""},
      {{"C:", "/Users//name/", "D:\\other"}, "~", "C:\\Users\\name"},
      {{"C:", "", nullptr}, "~\\x", "C:\\x"},
      {{"", "\\Users\\name", nullptr}, "~\\x", "\\Users\\name\\x"},
      {{nullptr, nullptr, "C:\\Users\\name\\"}, "~\\x", "C:\\Users\\name\\\\x"},
      {{"", "", "C:/Users/name"}, "~", "C:/Users/name"},
      {{nullptr, nullptr, nullptr}, "~\\x", "~\\x"},
  };
  for (const Case& c : cases) {
    ScopedEnv d("HomeDrive", c.home.drive), p("HomePath", c.home.path), u("UserProfile", c.home.profile);
    EXPECT_EQ(Expand(c.in), c.want) << c.in << " drive=" << (c.home.drive ? c.home.drive : "(unset)");
  }
}

#ifdef _WIN32
TEST(Expand, VariableNamesIgnoreCaseOnWindows) {
  ScopedEnv d("HOMEDRIVE", "E:"), p("HOMEPATH", "\\h"), u("USERPROFILE", "X:\\p");
  EXPECT_EQ(Expand("~\\x"), "E:\\h\\x");
}
#endif

TEST(Exists, FilesFoldersAndMissingTargets) {
  TempDir t;
  t.Write("file.txt", "x");
  EXPECT_TRUE(Exists(t.path()));
  EXPECT_TRUE(Exists(t.Sub("file.txt")));
  EXPECT_FALSE(Exists(t.Sub("file.txt/below")));
  EXPECT_FALSE(Exists(t.Sub("missing")));
  EXPECT_FALSE(Exists(t.Sub("missing/below")));
  EXPECT_FALSE(Exists(""));
}

#ifndef _WIN32
// Wine's CreateSymbolicLinkW creates nothing, so links are proven natively.
TEST(Exists, DanglingLinkIsMissingAndLinkToFileExists) {
  TempDir t;
  t.Write("target", "x");
  ASSERT_FALSE(platform::Symlink(t.Sub("nowhere"), t.Sub("dangling")));
  ASSERT_FALSE(platform::Symlink(t.Sub("target"), t.Sub("good")));
  EXPECT_FALSE(Exists(t.Sub("dangling")));
  EXPECT_TRUE(Exists(t.Sub("good")));
}
#endif
