// ANSI sequences turned into console calls, for a console that refuses virtual-terminal
// processing (Windows' legacy console). Plain code over a seam, so that both builds test the
// translation against the calls recorded; the Windows writer hands it the real console.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::console {

struct ScreenInfo {
  int width = 0;   // columns of the screen buffer
  int height = 0;  // rows of the screen buffer
  int cursorX = 0;
  int cursorY = 0;
  int windowTop = 0;  // the buffer rows on view
  int windowBottom = 0;
  uint16_t attributes = 0;
};

// The console calls the translation needs (GetConsoleScreenBufferInfo, WriteConsoleW,
// SetConsoleCursorPosition, FillConsoleOutputCharacterW with FillConsoleOutputAttribute,
// SetConsoleTextAttribute).
class LegacyConsole {
 public:
  virtual ~LegacyConsole() = default;
  virtual ScreenInfo Info() = 0;
  // UTF-8 text without escape sequences; the console itself handles CR, LF, BEL and BS.
  virtual void Text(std::string_view utf8) = 0;
  virtual void SetCursor(int x, int y) = 0;
  // Blanks count cells from (x, y) on, in the given attributes; the cursor stays.
  virtual void Fill(int x, int y, int count, uint16_t attributes) = 0;
  virtual void SetAttributes(uint16_t attributes) = 0;
};

// Console attribute bits.
inline constexpr uint16_t kForegroundBlue = 0x0001;
inline constexpr uint16_t kForegroundGreen = 0x0002;
inline constexpr uint16_t kForegroundRed = 0x0004;
inline constexpr uint16_t kForegroundIntensity = 0x0008;
inline constexpr uint16_t kBackgroundIntensity = 0x0080;

// Understands CSI n A/B/C/D (cursor up, down, forward, back), CSI n G (column), CSI r;c H and f
// (position), CSI n J (erase in display), CSI n K (erase in line) and CSI ... m (colours and
// intensity); other sequences are dropped, all other text passes through. A sequence split
// between two writes is completed by the next one.
class AnsiTranslator {
 public:
  explicit AnsiTranslator(LegacyConsole& console);
  void Write(std::string_view text);

 private:
  void sequence(std::string_view params, char final);
  void sgr(std::string_view params);

  LegacyConsole& console_;
  uint16_t initialAttributes_;
  std::string pending_;  // an unfinished sequence
};

}  // namespace platform::console
