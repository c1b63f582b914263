/*
 * Checks the two log line layouts with a fixed time, then the routing of LOGF: full lines with
 * file and line number go to a sink while one is set, short lines to standard error otherwise.
 */
#include "log/log.h"

#include <gtest/gtest.h>

#include <regex>

TEST(Log, LineForms) {
  std::tm t{};
  // tm counts years from 1900 and months from 0, so these fields mean January 2026.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  EXPECT_EQ(logging::FullLine(t, "/src/plaudin/plaudin.cpp", 42, "info: hello"),
            "2026/01/02 03:04:05 plaudin.cpp:42: info: hello\n");
  // Both slash styles are cut down to the file name, and a message that already ends in a line
  // feed does not get a second one.
  EXPECT_EQ(logging::FullLine(t, "C:\\src\\main.cpp", 7, "debug: x\n"), "2026/01/02 03:04:05 main.cpp:7: debug: x\n");
  EXPECT_EQ(logging::ShortLine(t, "warn: w"), "2026/01/02 03:04:05 warn: w\n");
  EXPECT_EQ(logging::ShortLine(t, ""), "2026/01/02 03:04:05 \n");
}

TEST(Log, SinkReceivesFullLinesInOrder) {
  std::string got;
  logging::SetSink([&](std::string_view l) { got += l; });
  LOGF("info: %s %d", "a", 1);
  LOGF("debug: b");
  // Emptied, the sink gets nothing more: the short form goes to standard error again.
  logging::SetSink(nullptr);
  testing::internal::CaptureStderr();
  LOGF("warn: c");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(err, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d warn: c\n)"))) << err;
  std::regex re(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d log_test\.cpp:\d+: info: a 1\n)"
                R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d log_test\.cpp:\d+: debug: b\n)");
  // regex_match must cover the whole text, so an extra line or a swapped order fails.
  EXPECT_TRUE(std::regex_match(got, re)) << got;
}
