#include <algorithm>
#include <vector>

#include "platform/console_ansi.h"

namespace platform::console {

namespace {

constexpr char kEsc = '\x1b';
// Longer than anything the installer writes; a runaway sequence is dropped, never held forever.
constexpr size_t kMaxSequence = 64;

// The numbers of a parameter list; an empty one stands as -1 for "the default".
std::vector<int> numbers(std::string_view params) {
  std::vector<int> out;
  int n = -1;
  for (char c : params) {
    if (c == ';') {
      out.push_back(n);
      n = -1;
    } else if (c >= '0' && c <= '9') {
      n = std::min((n < 0 ? 0 : n) * 10 + (c - '0'), 1 << 20);
    }
  }
  out.push_back(n);
  return out;
}

int arg(const std::vector<int>& v, size_t i, int def) { return i < v.size() && v[i] >= 0 ? v[i] : def; }

// ANSI colour numbers run red = 1, green = 2, blue = 4; the console's bits the other way round.
uint16_t consoleColour(int ansi) {
  return static_cast<uint16_t>(((ansi & 1) ? kForegroundRed : 0) | ((ansi & 2) ? kForegroundGreen : 0) |
                               ((ansi & 4) ? kForegroundBlue : 0));
}

}  // namespace

AnsiTranslator::AnsiTranslator(LegacyConsole& console)
    : console_(console), initialAttributes_(console.Info().attributes) {}

void AnsiTranslator::Write(std::string_view data) {
  std::string input = pending_ + std::string(data);
  pending_.clear();
  std::string_view s = input;
  std::string text;
  auto flush = [&] {
    if (!text.empty()) console_.Text(text);
    text.clear();
  };
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != kEsc) {
      text.push_back(s[i++]);
      continue;
    }
    if (i + 1 >= s.size()) {
      pending_ = s.substr(i);
      break;
    }
    if (s[i + 1] != '[') {
      i += 2;  // a two-byte escape: nothing the legacy console can show
      continue;
    }
    size_t j = i + 2;
    while (j < s.size() && s[j] >= 0x30 && s[j] <= 0x3F) ++j;
    size_t paramsEnd = j;
    while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) ++j;
    if (j >= s.size()) {
      if (s.size() - i <= kMaxSequence) pending_ = s.substr(i);
      break;
    }
    if (s[j] < 0x40 || s[j] > 0x7E) {
      i = j;  // broken off: the byte that broke it is text again
      continue;
    }
    flush();
    if (paramsEnd == j) sequence(s.substr(i + 2, paramsEnd - (i + 2)), s[j]);
    i = j + 1;
  }
  flush();
}

void AnsiTranslator::sequence(std::string_view params, char final) {
  if (!params.empty() && params[0] > ';') return;  // private forms
  if (final == 'm') {
    sgr(params);
    return;
  }
  std::vector<int> v = numbers(params);
  ScreenInfo in = console_.Info();
  if (in.width <= 0) return;
  int x = in.cursorX;
  int y = in.cursorY;
  int n = std::max(1, arg(v, 0, 1));
  int right = in.width - 1;
  switch (final) {
    case 'A':
      console_.SetCursor(x, std::max(in.windowTop, y - n));
      break;
    case 'B':
      console_.SetCursor(x, std::min(in.windowBottom, y + n));
      break;
    case 'C':
      console_.SetCursor(std::min(right, x + n), y);
      break;
    case 'D':
      console_.SetCursor(std::max(0, x - n), y);
      break;
    case 'G':
      console_.SetCursor(std::min(right, n - 1), y);
      break;
    case 'H':
    case 'f': {
      int row = std::max(1, arg(v, 0, 1));
      int col = std::max(1, arg(v, 1, 1));
      console_.SetCursor(std::min(right, col - 1), std::min(in.windowBottom, in.windowTop + row - 1));
      break;
    }
    case 'J':
      switch (arg(v, 0, 0)) {
        case 0:
          console_.Fill(x, y, (in.windowBottom - y) * in.width + (in.width - x), in.attributes);
          break;
        case 1:
          console_.Fill(0, in.windowTop, (y - in.windowTop) * in.width + x + 1, in.attributes);
          break;
        case 2:
          console_.Fill(0, in.windowTop, (in.windowBottom - in.windowTop + 1) * in.width, in.attributes);
          break;
      }
      break;
    case 'K':
      switch (arg(v, 0, 0)) {
        case 0:
          console_.Fill(x, y, in.width - x, in.attributes);
          break;
        case 1:
          console_.Fill(0, y, x + 1, in.attributes);
          break;
        case 2:
          console_.Fill(0, y, in.width, in.attributes);
          break;
      }
      break;
  }
}

void AnsiTranslator::sgr(std::string_view params) {
  constexpr uint16_t kFg = 0x000F & ~kForegroundIntensity;
  constexpr uint16_t kBg = 0x00F0 & ~kBackgroundIntensity;
  uint16_t a = console_.Info().attributes;
  for (int code : numbers(params)) {
    if (code < 0) code = 0;
    if (code == 0) {
      a = initialAttributes_;
    } else if (code == 1) {
      a |= kForegroundIntensity;
    } else if (code == 22) {
      a = static_cast<uint16_t>(a & ~kForegroundIntensity);
    } else if (code >= 30 && code <= 37) {
      a = static_cast<uint16_t>((a & ~kFg) | consoleColour(code - 30));
    } else if (code == 39) {
      a = static_cast<uint16_t>((a & ~kFg) | (initialAttributes_ & kFg));
    } else if (code >= 40 && code <= 47) {
      a = static_cast<uint16_t>((a & ~kBg) | (consoleColour(code - 40) << 4));
    } else if (code == 49) {
      a = static_cast<uint16_t>((a & ~(kBg | kBackgroundIntensity)) | (initialAttributes_ & (kBg | kBackgroundIntensity)));
    } else if (code >= 90 && code <= 97) {
      a = static_cast<uint16_t>((a & ~kFg) | consoleColour(code - 90) | kForegroundIntensity);
    } else if (code >= 100 && code <= 107) {
      a = static_cast<uint16_t>((a & ~kBg) | (consoleColour(code - 100) << 4) | kBackgroundIntensity);
    }
  }
  console_.SetAttributes(a);
}

}  // namespace platform::console
