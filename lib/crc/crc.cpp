#include "crc/crc.h"

#include <zlib.h>

#include <algorithm>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define CRC_FOLDING 1
#include <immintrin.h>
#endif

namespace crc {

uint32_t UpdateTables(uint32_t crc, const void* p, size_t n) {
  const auto* b = static_cast<const Bytef*>(p);
  // zlib takes 32-bit lengths.
  while (n > 0) {
    const size_t k = std::min<size_t>(n, 1u << 30);
    crc = static_cast<uint32_t>(crc32(crc, b, static_cast<uInt>(k)));
    b += k;
    n -= k;
  }
  return crc;
}

#ifdef CRC_FOLDING

namespace {

#define CRC_TARGET __attribute__((target("pclmul,sse4.1")))

CRC_TARGET inline __m128i load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// x times the two constants of k, one for each half, added to y.
CRC_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i y) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), y);
}

// The folding of the reflected polynomial 0x104C11DB7 over 64 bytes at a time, reduced at the
// end by Barrett's method (Gopal et al., "Fast CRC computation for generic polynomials using
// PCLMULQDQ"). n is at least 64 and a multiple of 16; crc is not inverted here.
CRC_TARGET uint32_t foldCrc(uint32_t crc, const unsigned char* p, size_t n) {
  const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);

  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  p += 64;
  n -= 64;
  for (; n >= 64; p += 64, n -= 64) {
    x1 = fold(x1, k1k2, load(p));
    x2 = fold(x2, k1k2, load(p + 16));
    x3 = fold(x3, k1k2, load(p + 32));
    x4 = fold(x4, k1k2, load(p + 48));
  }
  x1 = fold(x1, k3k4, x2);
  x1 = fold(x1, k3k4, x3);
  x1 = fold(x1, k3k4, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = fold(x1, k3k4, load(p));

  // 128 bits to 64, then Barrett's reduction to 32.
  __m128i t = _mm_srli_si128(x1, 8);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x10), t);
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), t);
  t = x1;
  x1 = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10), low32);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, poly, 0x00), t);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool haveFolding() {
  // The init makes the answer right also when asked before the static constructors have run.
  static const bool have = (__builtin_cpu_init(), __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"));
  return have;
}

}  // namespace

uint32_t Update(uint32_t crc, const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  if (n >= 64 && haveFolding()) {
    const size_t k = n & ~size_t{15};
    crc = ~foldCrc(~crc, b, k);
    b += k;
    n -= k;
  }
  return UpdateTables(crc, b, n);
}

#else

uint32_t Update(uint32_t crc, const void* p, size_t n) { return UpdateTables(crc, p, n); }

#endif

}  // namespace crc
