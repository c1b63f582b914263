/*
 * Pins the text a progress display produces, from single sizes and durations through whole lines
 * at a given width to the output of a live Bar. The formatting functions are checked with tables,
 * while the Bar tests let a CountingReader advance the count and look at what reached a
 * StringWriter.
 */
#include "progress/progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Progress, Units) {
  struct Case {
    int64_t n;
    const char* want;
  };
  for (const Case& c : std::vector<Case>{{0, "0 B"},
                                         {505, "505 B"},
                                         {1023, "1023 B"},
                                         {1024, "1.00 KiB"},
                                         {64159702, "61.19 MiB"},
                                         {int64_t{1} << 30, "1.00 GiB"},
                                         {(int64_t{3} << 40) / 2, "1.50 TiB"}}) {
    EXPECT_EQ(progress::Bytes(c.n), c.want) << c.n;
  }
  struct Time {
    int64_t s;
    const char* left;
    const char* elapsed;
  };
  // Time left switches to hours only above 3600 seconds and to days only above 86400, hence
  // "60m00s" and "24h00m00s" at the limits. Elapsed time has no days: 90061 seconds are
  // "1d1h01m01s" left but "25h1m1s" elapsed.
  for (const Time& t : std::vector<Time>{{0, "00m00s", "0s"},
                                         {42, "00m42s", "42s"},
                                         {65, "01m05s", "1m5s"},
                                         {3600, "60m00s", "1h0m0s"},
                                         {3603, "1h00m03s", "1h0m3s"},
                                         {7380, "2h03m00s", "2h3m0s"},
                                         {86400, "24h00m00s", "24h0m0s"},
                                         {86400 + 3600 + 61, "1d1h01m01s", "25h1m1s"}}) {
    EXPECT_EQ(progress::TimeLeft(t.s), t.left) << t.s;
    EXPECT_EQ(progress::Elapsed(t.s), t.elapsed) << t.s;
  }
}

TEST(Progress, Lines) {
  struct Case {
    const char* what;
    progress::Frame f;
    int width;
    std::string want;
  };
  // The bar takes the columns the text leaves over. At width 39 the text and brackets need 29, so
  // 10 cells remain; at width 29 none remains and the brackets' two columns turn into blanks. At
  // width 20 the text is longer than the line and stays whole. Elapsed seconds are cut, not
  // rounded: 65.9 gives "1m5s".
  const std::vector<Case> cases = {
      {"first draw", {"  s.tgz", 0, 505}, 50, "  s.tgz 0 B / 505 B [" + std::string(20, '-') + "]   0.00%"},
      {"last draw", {"  s.tgz", 505, 505, true, 0.3}, 50,
       "  s.tgz 505 B / 505 B [" + std::string(15, '=') + "] 100.00% 0s"},
      {"running with time left", {"p", 1, 4, false, 5, 1, 0.5}, 39, "p 1 B / 4 B [==>-------]  25.00% 00m02s"},
      {"head in the first cell", {"p", 1, 1000, false, 1, 1, 0}, 42, "p 1 B / 1000 B [>---------]   0.10% 16m39s"},
      {"no time left", {"p", 3, 4, false, 9, 1, 5}, 29, "p 3 B / 4 B [=====>-]  75.00%"},
      {"empty bar", {"p", 0, 4}, 30, "p 0 B / 4 B [--------]   0.00%"},
      {"too narrow for the bar", {"p", 1, 4, false, 5, 1, 0.5}, 20, "p 1 B / 4 B   25.00% 00m02s"},
      {"no room for one cell, padded", {"p", 1, 4, false, 5, 1, 0.5}, 29, "p 1 B / 4 B   25.00% 00m02s  "},
      {"no console", {"  initial.tar.gz", 0, 505}, 0, "  initial.tar.gz 0 B / 505 B    0.00%"},
      // 23 * 100 / 160 is 14.375 exactly, which rounds to even; 23 / 160 * 100 falls short of it.
      {"percentage of count times 100", {"p", 23, 160}, 0, "p 23 B / 160 B   14.38%"},
      {"percentage rounding down", {"p", 49, 160}, 0, "p 49 B / 160 B   30.62%"},
      {"no console, finished", {"  zendrel.tar.gz", 64159702, 64159702, true, 65.9}, 0,
       "  zendrel.tar.gz 61.19 MiB / 61.19 MiB  100.00% 1m5s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress::Line(c.f, c.width), c.want) << c.what;
  }
}

// Collects what the bar writes; the bar writes only under its own lock.
TEST(Progress, BarDrawsFirstAndLastLine) {
  stream::StringWriter out;
  stream::StringReader src(std::string(300, 'x'), 100);
  {
    progress::Bar bar(300, out, 0);
    bar.SetPrefix("  a.tgz");
    // Start draws at once, so the prefix has to be set before it.
    bar.Start();
    EXPECT_EQ(out.str(), "\r  a.tgz 0 B / 300 B    0.00%");
    progress::CountingReader r(src, bar);
    char buf[1000];
    for (;;) {
      auto n = r.Read(buf, sizeof buf);
      ASSERT_TRUE(n);
      if (*n == 0) break;
    }
    EXPECT_EQ(bar.Count(), 300);
    bar.Finish();
    const std::string& s = out.str();
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s.back(), '\n');
    const std::string last = s.substr(s.rfind('\r'));
    // Only the beginning is compared, because the elapsed time after it depends on the run.
    EXPECT_EQ(last.rfind("\r  a.tgz 300 B / 300 B  100.00% ", 0), 0u) << last;
    // A repeated Finish must add nothing. The inner scope ends next, so the destructor has run
    // before the final check.
    bar.Finish();
  }
  // Nothing after the line break: not a second finish, not the destructor.
  EXPECT_EQ(out.str().find('\n'), out.str().size() - 1);
}

// Without Start, neither Finish nor the destructor may write, not even a line break.
TEST(Progress, UnstartedBarWritesNothing) {
  stream::StringWriter out;
  {
    progress::Bar bar(10, out, 40);
    bar.Finish();
  }
  EXPECT_EQ(out.str(), "");
}

}  // namespace
