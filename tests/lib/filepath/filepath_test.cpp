#include "filepath/filepath.h"

#include <gtest/gtest.h>

namespace w = filepath::windows;
namespace p = filepath::posix;

TEST(FilepathWindows, Clean) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {"C:", "C:."},
      {"C:\\", "C:\\"},
      {"C:/a/b/", "C:\\a\\b"},
      {"C:\\a\\\\b\\.\\c\\..\\d", "C:\\a\\b\\d"},
      {"C:\\..\\a", "C:\\a"},
      {"..\\..\\a", "..\\..\\a"},
      {"a\\..\\..", ".."},
      {"\\Users\\name\\", "\\Users\\name"},
      {"\\\\host\\share", "\\\\host\\share"},
      {"\\\\host\\share\\x\\..\\..", "\\\\host\\share\\"},
      {"//host/share/a", "\\\\host\\share\\a"},
      {"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\b"},
      {"c:a\\.\\b", "c:a\\b"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(w::Clean(in), want) << in;
}

TEST(FilepathWindows, JoinBaseDirIsAbs) {
  EXPECT_EQ(w::Join({"C:", "\\Users\\name"}), "C:\\Users\\name");
  EXPECT_EQ(w::Join({"C:", "x"}), "C:x");
  EXPECT_EQ(w::Join({"C:", ""}), "C:.");
  EXPECT_EQ(w::Join({"", "\\Users\\name"}), "\\Users\\name");
  EXPECT_EQ(w::Join({"", ""}), "");
  EXPECT_EQ(w::Join({"C:\\", "\\a"}), "C:\\a");
  EXPECT_EQ(w::Join({"\\", "\\host", "share"}), "\\host\\share");  // never a UNC from pieces
  EXPECT_EQ(w::Join({"C:\\z", "env", "Scripts/zendrel.bat"}), "C:\\z\\env\\Scripts\\zendrel.bat");

  EXPECT_EQ(w::Base("C:\\a\\b.txt"), "b.txt");
  EXPECT_EQ(w::Base("C:\\a\\b\\"), "b");
  EXPECT_EQ(w::Base("C:\\"), "\\");
  EXPECT_EQ(w::Base(""), ".");
  EXPECT_EQ(w::Base("a/b"), "b");

  EXPECT_EQ(w::Dir("C:\\a\\b.txt"), "C:\\a");
  EXPECT_EQ(w::Dir("C:\\a"), "C:\\");
  EXPECT_EQ(w::Dir("C:a"), "C:.");
  EXPECT_EQ(w::Dir("a"), ".");
  EXPECT_EQ(w::Dir("\\\\host\\share\\x"), "\\\\host\\share\\");
  EXPECT_EQ(w::Dir("\\\\host\\share"), "\\\\host\\share");

  EXPECT_TRUE(w::IsAbs("C:\\x"));
  EXPECT_TRUE(w::IsAbs("C:/x"));
  EXPECT_FALSE(w::IsAbs("C:x"));
  EXPECT_FALSE(w::IsAbs("\\x"));
  EXPECT_TRUE(w::IsAbs("\\\\host\\share\\x"));
  EXPECT_FALSE(w::IsAbs("x"));
  EXPECT_EQ(w::VolumeName("\\\\?\\UNC\\h\\s\\x"), "\\\\?\\UNC\\h\\s");
  EXPECT_EQ(w::VolumeName("d:\\x"), "d:");
}

TEST(FilepathPosix, CleanJoinBaseDir) {
  const std::pair<const char*, const char*> clean[] = {
      {"", "."}, {"/", "/"}, {"a//b/./c/..", "a/b"}, {"/../a", "/a"}, {"../../a", "../../a"},
      {"a/", "a"}, {"a\\b", "a\\b"},
  };
  for (auto [in, want] : clean) EXPECT_EQ(p::Clean(in), want) << in;
  EXPECT_EQ(p::Join({"a", "", "b"}), "a/b");
  EXPECT_EQ(p::Join({"", ""}), "");
  EXPECT_EQ(p::Join({"/x", "../y"}), "/y");
  EXPECT_EQ(p::Base("/a/b/"), "b");
  EXPECT_EQ(p::Base("/"), "/");
  EXPECT_EQ(p::Dir("/a/b"), "/a");
  EXPECT_EQ(p::Dir("b"), ".");
  EXPECT_TRUE(p::IsAbs("/x"));
  EXPECT_FALSE(p::IsAbs("C:\\x"));
}
