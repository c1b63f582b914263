#include "platform/run_lock.h"

#include <gtest/gtest.h>

#include "filepath/filepath.h"
#include "platform/files.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

using testsupport::LockHolder;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// A name of this test's own, so that nothing else on the machine contends for it; natively the
// lock file lies in the test's folder.
struct Scratch {
  TempDir dir;
  ScopedEnv tmp{"TMPDIR", dir.path().c_str()};
  std::string name = "zendrel-test-" + filepath::Base(dir.path());
};

}  // namespace

TEST(RunLock, OneHolderAtATime) {
  enum class Other { kNone, kHolds, kReleased, kAbandoned };
  struct Case {
    const char* what;
    Other other;
    bool taken;
  } cases[] = {
      {"nobody holds it", Other::kNone, true},
      {"another holder has it", Other::kHolds, false},
      {"the other holder gave it back", Other::kReleased, true},
#ifdef _WIN32
      // A mutex whose owner ended without releasing it: the run it belonged to is over.
      {"the other holder ended without giving it back", Other::kAbandoned, true},
#endif
  };
  for (const Case& c : cases) {
    Scratch s;
    std::unique_ptr<LockHolder> other;
    if (c.other != Other::kNone) {
      other = std::make_unique<LockHolder>(s.name);
      ASSERT_TRUE(other->Taken()) << c.what;
      if (c.other == Other::kReleased) other->Release();
      if (c.other == Other::kAbandoned) other->Abandon();
    }
    platform::RunLock lock;
    auto got = lock.TryAcquire(s.name);
    ASSERT_TRUE(got) << c.what << ": " << got.error().Text();
    EXPECT_EQ(*got, c.taken) << c.what;
    if (c.taken) {
      // And now it keeps the next one out.
      LockHolder next(s.name);
      EXPECT_FALSE(next.Taken()) << c.what;
    }
  }
}

#ifndef _WIN32
TEST(RunLock, FileInTheChosenTemporaryFolderNeverThroughALink) {
  Scratch s;
  platform::RunLock lock;
  ASSERT_TRUE(lock.TryAcquire(s.name).value_or(false));
  EXPECT_TRUE(platform::Stat(s.dir.Sub(s.name + ".lock")));

  Scratch planted;
  std::string target = planted.dir.Sub("elsewhere");
  ASSERT_FALSE(platform::Symlink(target, planted.dir.Sub(planted.name + ".lock")));
  platform::RunLock refused;
  auto got = refused.TryAcquire(planted.name);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text().rfind("open " + planted.dir.Sub(planted.name + ".lock") + ": ", 0), 0u)
      << got.error().Text();
  EXPECT_FALSE(platform::Lstat(target));
}
#endif
