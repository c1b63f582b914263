/*
 * Runs the platform file operations against real temporary trees and checks results, error texts
 * and file identity. Calls that only act return an error that is true on failure, so ASSERT_FALSE
 * around them means success; calls that return a value are true when they have one. Each test that
 * touches the disk makes its own TempDir, so none depends on another's files. The symlink test
 * also replaces the Windows call with a recording hook, which it must clear before it ends.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "filepath/filepath.h"
#include "support/temp_dir.h"
#ifdef _WIN32
#include "platform/windows/symlink_call.h"
#endif

using testsupport::TempDir;

TEST(Files, WriteReadStatAndSortedListing) {
  TempDir t;
  ASSERT_FALSE(platform::MkdirAll(t.Sub("a/b/c")));
  ASSERT_FALSE(platform::MkdirAll(t.Sub("a/b/c")));  // existing is fine
  ASSERT_FALSE(platform::WriteFile(t.Sub("a/z.txt"), "hello"));
  ASSERT_FALSE(platform::WriteFile(t.Sub("a/m.txt"), ""));
  auto st = platform::Stat(t.Sub("a/z.txt"));
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->IsRegular());
  EXPECT_EQ(st->size, 5u);
  EXPECT_EQ(*platform::ReadFile(t.Sub("a/z.txt")), "hello");
  auto list = platform::ReadDir(t.Sub("a"));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  // z.txt was written before m.txt, so this order comes from sorting by name, with folders and
  // files mixed.
  EXPECT_EQ((*list)[0].name, "b");
  EXPECT_TRUE((*list)[0].info.IsDir());
  EXPECT_EQ((*list)[1].name, "m.txt");
  EXPECT_EQ((*list)[2].name, "z.txt");
  ASSERT_FALSE(platform::RemoveAll(t.Sub("a")));
  EXPECT_FALSE(platform::Stat(t.Sub("a")));
  EXPECT_FALSE(platform::RemoveAll(t.Sub("a")));  // missing is fine
}

TEST(Files, FailuresNameTheOperationAndPath) {
  TempDir t;
  std::string missing = t.Sub("missing/x.txt");
  auto f = platform::OpenFile(missing, platform::kRead);
  ASSERT_FALSE(f);
  const std::string& text = f.error().Text();
  // rfind with start 0 can match only at index 0, which makes this a prefix test. The system's own
  // reason follows and differs by platform, so only its presence is checked.
  EXPECT_EQ(text.rfind("open " + missing + ": ", 0), 0u) << text;
  EXPECT_GT(text.size(), ("open " + missing + ": ").size());
  t.Write("file", "x");
  auto e = platform::MkdirAll(t.Sub("file/sub"));
  ASSERT_TRUE(e);
  EXPECT_NE(e.Text().find("mkdir "), std::string::npos) << e.Text();
  auto l = platform::Link(t.Sub("nothing"), t.Sub("l"));
  ASSERT_TRUE(l);
  EXPECT_EQ(l.Text().rfind("link " + t.Sub("nothing") + " " + t.Sub("l") + ": ", 0), 0u) << l.Text();
}

TEST(Files, LongAbsolutePaths) {
  TempDir t;
  // Each round adds 37 characters, a separator and 36 more, so the path ends between 300 and 336,
  // past the classic 260-character MAX_PATH of Windows.
  std::string p = t.path();
  while (p.size() < 300) p = filepath::Join(p, "abcdefghijklmnopqrstuvwxyz0123456789");
  ASSERT_FALSE(platform::MkdirAll(p)) << p;
  std::string file = filepath::Join(p, "f.txt");
  ASSERT_FALSE(platform::WriteFile(file, "deep"));
  EXPECT_EQ(*platform::ReadFile(file), "deep");
  ASSERT_FALSE(platform::Link(file, filepath::Join(p, "hard.txt")));
  EXPECT_EQ(*platform::ReadFile(filepath::Join(p, "hard.txt")), "deep");
}

#ifdef _WIN32
TEST(Files, WindowsSymlinkFlagsAndRetry) {
  TempDir t;
  ASSERT_FALSE(platform::MkdirAll(t.Sub("dir")));
  t.Write("file", "x");
  struct Call {
    std::wstring link, target;
    unsigned long flags;
  };
  std::vector<Call> calls;
  unsigned long answerFirst = 87;  // ERROR_INVALID_PARAMETER
  unsigned long answerSecond = 0;
  // The hook returns a Windows error code, 0 for success. It picks the answer by the count of
  // calls, so calls must be cleared before each new case.
  platform::SetSymlinkCallForTesting([&](const std::wstring& l, const std::wstring& tg, unsigned long fl) {
    calls.push_back({l, tg, fl});
    if (calls.size() == 1) return answerFirst;
    return answerSecond;
  });
  EXPECT_FALSE(platform::Symlink("dir", t.Sub("ldir")));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].flags, 3ul);  // directory + unprivileged
  EXPECT_EQ(calls[1].flags, 1ul);  // retried without the unprivileged flag
  EXPECT_EQ(calls[0].target, L"dir");
  calls.clear();
  answerFirst = 0;
  // Slashes become backslashes in the target, but sub/.. is not folded away.
  EXPECT_FALSE(platform::Symlink("sub/../file", t.Sub("lfile")));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, 2ul);
  EXPECT_EQ(calls[0].target, L"sub\\..\\file");
  // Any refusal of the first call is retried once without the unprivileged flag.
  calls.clear();
  answerFirst = 1314;  // ERROR_PRIVILEGE_NOT_HELD
  EXPECT_FALSE(platform::Symlink("file", t.Sub("retried")));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].flags, 2ul);
  EXPECT_EQ(calls[1].flags, 0ul);
  calls.clear();
  // answerFirst is still 1314, so both attempts fail and the error names target and link as the
  // caller gave them.
  answerSecond = 1314;
  auto e = platform::Symlink("file", t.Sub("denied"));
  ASSERT_TRUE(e);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(e.Text().rfind("symlink file " + t.Sub("denied") + ": ", 0), 0u) << e.Text();
  // The lambda holds references to this test's locals, so it must not outlive them.
  platform::SetSymlinkCallForTesting(nullptr);
}
#endif

#ifdef _WIN32
constexpr bool kCaseBlind = true;
#else
constexpr bool kCaseBlind = false;
#endif

TEST(Files, SameNameAndPathKeyCompareAsTheFileSystem) {
  const struct {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"var", "var", true},
      {"Var", "var", kCaseBlind},
      {"VAR", "var", kCaseBlind},
      {"v\xc3\xa4r", "V\xc3\x84R", kCaseBlind},
      {"caf\xc3\xa9", "CAF\xc3\x89", kCaseBlind},
      {"C:\\Program Files\\caf\xc3\xa9", "c:\\PROGRAM FILES\\CAF\xc3\x89", kCaseBlind},
      {"caf\xc3\xa9", "cafe", false},
      {"var", "var2", false},
      {"var", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::SameName(c.a, c.b), c.same) << c.a << " " << c.b;
    // Keys must be equal exactly where the names count as the same, or a lookup by key would
    // disagree with SameName.
    EXPECT_EQ(platform::PathKey(c.a) == platform::PathKey(c.b), c.same) << c.a << " " << c.b;
  }
}

// One file reached through other names has one identity; another file has its own.
TEST(Files, IdentityOfOpenFiles) {
  TempDir t;
  // Equal contents, so only identity can tell the two files apart.
  t.Write("dir/one", "1");
  t.Write("dir/two", "1");
  ASSERT_FALSE(platform::Link(t.Sub("dir/one"), t.Sub("hard")));
  std::vector<std::pair<std::string, bool>> cases = {
      {t.Sub("dir/one"), true}, {t.Sub("hard"), true}, {t.Sub("dir/two"), false}};
#ifdef _WIN32
  cases.push_back({t.Sub("DIR/ONE"), true});
#else
  ASSERT_FALSE(platform::Symlink(t.Sub("dir"), t.Sub("alias")));
  cases.push_back({t.Sub("alias/one"), true});
#endif
  // This handle stays open for writing during the loop, so the same file must also open for
  // reading beside it.
  auto first = platform::OpenFile(t.Sub("dir/one"), platform::kWrite);
  ASSERT_TRUE(first);
  auto want = first->Id();
  ASSERT_TRUE(want) << want.error().Text();
  for (const auto& [path, same] : cases) {
    auto f = platform::OpenFile(path, platform::kRead);
    ASSERT_TRUE(f) << path;
    auto id = f->Id();
    ASSERT_TRUE(id) << path;
    EXPECT_EQ(*id == *want, same) << path;
  }
}
