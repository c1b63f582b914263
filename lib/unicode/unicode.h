// UTF-8 decoding and encoding, and the printable test by Unicode general category.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace unicode {

inline constexpr char32_t kReplacement = 0xFFFD;

// The Unicode version of the tables.
const char* Version();

// True for U+0020 and for letters, marks, numbers, punctuation and symbols.
bool IsPrint(char32_t r);

// The length of the sequence that a byte starts: 1 for ASCII, 2 to 4 for a lead byte, 0 for a
// byte that starts none (a continuation byte, C0, C1, F5 to FF).
size_t SequenceLength(unsigned char lead);

// True for the bytes 80 to BF, which only continue a sequence.
inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes the character at the start of s (s not empty). A byte that starts no valid sequence
// (also an overlong form, a surrogate or a value above U+10FFFF) gives U+FFFD with size 1.
char32_t Decode(std::string_view s, size_t* size);

// True when every character of s is printable; invalid bytes count as U+FFFD.
bool IsPrintable(std::string_view s);

void AppendUtf8(std::string& out, char32_t r);

// The length of s in UTF-16 units, as Windows counts its path and command-line limits; an invalid
// byte counts as the one U+FFFD it decodes to.
size_t Utf16Length(std::string_view s);

}  // namespace unicode
