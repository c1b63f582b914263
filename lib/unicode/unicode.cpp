/*
 * Converts between UTF-8 and code points and looks code points up in a table of printable ranges.
 * IsPrintable and Utf16Length walk a string by the size Decode reports, which is at least 1, so
 * they reach the end even on invalid input.
 */
#include "unicode/unicode.h"

#include <algorithm>
#include <cstdint>

namespace unicode {

namespace {

struct Range {
  uint32_t lo;
  uint32_t hi;
};

#include "unicode/printable_table.inc"

}  // namespace

const char* Version() { return ZENDREL_UNICODE_VERSION; }

// Relies on the table being sorted and free of overlaps: the search finds the first range that
// starts above r, so only the range before it can contain r.
bool IsPrint(char32_t r) {
  const auto* end = std::end(kPrintable);
  const auto* it = std::upper_bound(std::begin(kPrintable), end, static_cast<uint32_t>(r),
                                    [](uint32_t v, const Range& g) { return v < g.lo; });
  if (it == std::begin(kPrintable)) return false;
  --it;
  return r >= it->lo && r <= it->hi;
}

size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

char32_t Decode(std::string_view s, size_t* size) {
  // The smallest code point that needs each length, used to refuse overlong forms: E0 80 80
  // decodes to 0, which is below 0x800.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  const auto c0 = static_cast<unsigned char>(s[0]);
  const size_t n = SequenceLength(c0);
  *size = 1;
  if (n == 1) return c0;
  // Failures leave the size at 1, so the caller resumes at the very next byte.
  if (n == 0 || s.size() < n) return kReplacement;
  // The shift leaves the payload bits of the lead byte. E2 82 AC starts with 2, becomes 0x82 and
  // ends as 0x20AC.
  char32_t r = c0 & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (!IsContinuation(b)) return kReplacement;
    r = (r << 6) | (b & 0x3F);
  }
  if (r < kMin[n] || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return kReplacement;
  *size = n;
  return r;
}

bool IsPrintable(std::string_view s) {
  while (!s.empty()) {
    size_t n;
    char32_t r = Decode(s, &n);
    if (!IsPrint(r)) return false;
    s.remove_prefix(n);
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t r) {
  // Keeps the output valid UTF-8: surrogates and values out of range are written as U+FFFD.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kReplacement;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

size_t Utf16Length(std::string_view s) {
  size_t units = 0;
  while (!s.empty()) {
    size_t size = 0;
    // Code points above U+FFFF take a surrogate pair in UTF-16.
    units += Decode(s, &size) > 0xFFFF ? 2 : 1;
    s.remove_prefix(size);
  }
  return units;
}

}  // namespace unicode
