// The mapping of console key records to the bytes of the input stream, as plain code so that
// both builds test it. The Windows key reader feeds it what ReadConsoleInputW delivers.
#pragma once

#include <cstdint>
#include <string>

namespace platform::console {

struct KeyRecord {
  bool down = false;
  uint16_t virtualKey = 0;
  char16_t unicodeChar = 0;
  uint32_t controlKeyState = 0;
};

// Windows virtual-key codes and control-key state bits used by the mapping.
inline constexpr uint16_t kVkBack = 0x08;
inline constexpr uint16_t kVkMenu = 0x12;
inline constexpr uint16_t kVkLeft = 0x25;
inline constexpr uint16_t kVkUp = 0x26;
inline constexpr uint16_t kVkRight = 0x27;
inline constexpr uint16_t kVkDown = 0x28;
inline constexpr uint32_t kRightAltPressed = 0x0001;
inline constexpr uint32_t kLeftAltPressed = 0x0002;
inline constexpr uint32_t kRightCtrlPressed = 0x0004;
inline constexpr uint32_t kLeftCtrlPressed = 0x0008;

// Turns key records into bytes: a character in UTF-8 (a surrogate pair combined into one
// character), the arrows into 2, 6, 16 and 14, Alt into a leading 27 (Alt+Backspace 27 127).
// AltGr, which the console reports as Ctrl with Alt, types its printable character plainly.
// The release of Alt that carries a character (Alt+numpad, a pasted character the layout lacks)
// types that character; other releases and keys without a character give nothing.
class KeyMapper {
 public:
  std::string Map(const KeyRecord& k);

 private:
  char16_t highSurrogate_ = 0;
};

// POSIX terminals: the arrows' escape sequences (ESC [ A..D, ESC O A..D) become 2, 6, 16 and 14;
// other CSI and SS3 sequences (function and editing keys) give nothing; the rest passes.
std::string MapTerminalBytes(const std::string& in);

}  // namespace platform::console
