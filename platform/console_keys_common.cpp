#include "platform/console_keys.h"

#include "unicode/unicode.h"

namespace platform::console {

namespace {

char arrowCode(uint16_t vk) {
  switch (vk) {
    case kVkLeft: return 2;
    case kVkRight: return 6;
    case kVkUp: return 16;
    case kVkDown: return 14;
    default: return 0;
  }
}

}  // namespace

std::string KeyMapper::Map(const KeyRecord& k) {
  std::string out;
  // The console delivers a character composed while Alt is held (Alt with numpad digits, and
  // a pasted character that the keyboard layout lacks) on the release of Alt: the one release
  // that types.
  const bool composed = !k.down && k.virtualKey == kVkMenu && k.unicodeChar != 0;
  if (!k.down && !composed) return out;
  bool alt = !composed && (k.controlKeyState & (kLeftAltPressed | kRightAltPressed)) != 0;
  if (char a = k.down ? arrowCode(k.virtualKey) : 0) {
    highSurrogate_ = 0;
    out.push_back(a);
    return out;
  }
  char16_t c = k.unicodeChar;
  if (c == 0) return out;
  char32_t r;
  if (c >= 0xD800 && c <= 0xDBFF) {
    // The low half comes in the next record.
    highSurrogate_ = c;
    return out;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) {
    if (highSurrogate_ == 0) return out;
    r = 0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) + (c - 0xDC00);
    highSurrogate_ = 0;
  } else {
    highSurrogate_ = 0;
    r = c;
  }
  bool ctrl = (k.controlKeyState & (kLeftCtrlPressed | kRightCtrlPressed)) != 0;
  // On keyboards with AltGr ("[" is AltGr+8 on a German one) the escape would turn a typed
  // character into the start of an escape sequence.
  bool altGr = alt && ctrl && r >= 0x20 && r != 0x7F;
  if (alt && !altGr) {
    out.push_back(27);
    if (k.virtualKey == kVkBack) {
      out.push_back(127);
      return out;
    }
  }
  unicode::AppendUtf8(out, r);
  return out;
}

std::string MapTerminalBytes(const std::string& in) {
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    char c = in[i];
    if (c == 27 && i + 2 < in.size() && (in[i + 1] == '[' || in[i + 1] == 'O')) {
      char intro = in[i + 1];
      size_t j = i + 2;
      // Parameters and intermediates up to the final byte.
      while (j < in.size() && !(in[j] >= 0x40 && in[j] <= 0x7E)) ++j;
      if (j < in.size()) {
        char fin = in[j];
        bool plain = j == i + 2 || intro == '[';
        if (plain) {
          switch (fin) {
            case 'A': out.push_back(16); break;
            case 'B': out.push_back(14); break;
            case 'C': out.push_back(6); break;
            case 'D': out.push_back(2); break;
            default: break;
          }
        }
        i = j + 1;
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace platform::console
