// CRC-32 of gzip and ZIP, as zlib's crc32 computes it, with carry-less multiplication where the
// processor has it: zlib's tables cost a tenth of the time of an extraction or a backup.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crc {

// The CRC-32 of `crc`'s data followed by the n bytes at p; 0 starts a new one.
uint32_t Update(uint32_t crc, const void* p, size_t n);

// Update without the processor's multiplication, for comparison in tests.
uint32_t UpdateTables(uint32_t crc, const void* p, size_t n);

}  // namespace crc
