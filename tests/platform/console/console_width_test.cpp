#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/console.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// A line wraps at the screen buffer's width, which may be more than the window shows.
// It needs a console (under Wine a terminal, e.g. `script -qc`); without one it says so and skips.
TEST(ConsoleWidth, BufferWiderThanTheWindowOnAConsole) {
  HANDLE buf = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buf == INVALID_HANDLE_VALUE) {
    // CTest's run inside a terminal sets this, so that a missing console fails there.
    if (std::getenv("ZENDREL_TEST_NEEDS_CONSOLE")) FAIL() << "no console although a terminal was given";
    GTEST_SKIP() << "skipped: the process has no console";
  }
  ASSERT_TRUE(SetConsoleScreenBufferSize(buf, COORD{200, 300}));
  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buf, &info));
  const int window = info.srWindow.Right - info.srWindow.Left + 1;
  ASSERT_LT(window, 200);
  HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, buf);
  const int buffer = platform::console::OutputBufferWidth();
  const int shown = platform::console::OutputWidth();
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(buf);
  EXPECT_EQ(buffer, 200);
  EXPECT_EQ(shown, window);
}
#endif

}  // namespace
