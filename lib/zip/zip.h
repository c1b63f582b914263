// A streaming ZIP writer over zlib's raw deflate. Entries are written one after the other with
// a data descriptor each, so a file's content goes straight from the caller to the output; only
// the central directory's records are kept until Close.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "error/error.h"
#include "stream/stream.h"

namespace zip {

enum class Method : uint16_t { kStore = 0, kDeflate = 8 };

// File type bits of a Unix mode.
inline constexpr uint32_t kModeTypeMask = 0170000;
inline constexpr uint32_t kModeDir = 0040000;
inline constexpr uint32_t kModeRegular = 0100000;
inline constexpr uint32_t kModeSymlink = 0120000;

struct FileHeader {
  // "/"-separated; a name ending in "/" is a folder, which takes no content.
  std::string name;
  int64_t mtime = 0;   // seconds since 1970-01-01 UTC
  uint32_t mode = 0;   // Unix file type and permission bits
  Method method = Method::kDeflate;
  // The content's expected length. A file this large gets ZIP64 sizes from its local header
  // on, since a streamed header cannot be rewritten later.
  uint64_t sizeHint = 0;
};

// True when a name must carry the UTF-8 flag: a byte below 0x20 or above 0x7D, or a backslash.
bool NeedsUtf8Flag(std::string_view name);
// The MS-DOS date and time fields of a Unix time, reckoned in UTC; clamped to 1980..2107.
void DosDateTime(int64_t unixTime, uint16_t* date, uint16_t* time);

class Writer {
 public:
  // Writes to `out`, which must outlive the writer; `level` is zlib's deflate level.
  explicit Writer(stream::Writer* out, int level = 5);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Ends the current entry, if any, and starts a new one.
  error::Error CreateHeader(const FileHeader& h);
  // Adds content to the current entry.
  error::Error Write(std::string_view data);
  // Ends the current entry and writes the central directory and the end records. The output
  // is not closed. After a failed output write nothing more is written and that failure is
  // returned again, since the archive's offsets would no longer hold.
  error::Error Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zip
