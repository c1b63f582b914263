// Unpacking a gzip-compressed tar stream into a directory.
#pragma once

#include <cstdint>
#include <string>

#include "error/error.h"
#include "stream/stream.h"

namespace plaudin::archive {

// Values of Behavior: what to do with an entry whose target exists already.
inline constexpr int64_t kBehaviorKeep = 0;       // leave the target; logged "Skip"
inline constexpr int64_t kBehaviorOverwrite = 1;  // write over it; logged "Overwrite"

struct ExtractOptions {
  // Any value other than the two named ones writes over the target too, logged "OK".
  int64_t Behavior = kBehaviorKeep;
};

// Unpacks the entries in archive order into `destination` (which need not exist). The stream is
// read forward once and neither seeked nor closed. One log line for each entry written or
// skipped; the first failure ends the extraction and nothing written before it is undone. An
// entry whose name, or hard-link name, would land outside the destination is refused.
error::Error Extract(stream::Reader& reader, const std::string& destination, const ExtractOptions& options);

// Reads a gzip stream to its end once, checking the CRC and length of every member, and writes
// nothing: a damaged archive is found before anything is changed for it.
error::Error Check(stream::Reader& reader);

// The bits of an entry mode: the permission bits of the header stay in place, its file type and
// special bits move up.
inline constexpr uint32_t kEntryPermMask = 0777;
inline constexpr uint32_t kEntrySticky = 1u << 20;
inline constexpr uint32_t kEntryCharDevice = 1u << 21;  // set together with kEntryDevice
inline constexpr uint32_t kEntrySetgid = 1u << 22;
inline constexpr uint32_t kEntrySetuid = 1u << 23;
inline constexpr uint32_t kEntrySocket = 1u << 24;
inline constexpr uint32_t kEntryNamedPipe = 1u << 25;
inline constexpr uint32_t kEntryDevice = 1u << 26;
inline constexpr uint32_t kEntrySymlink = 1u << 27;
inline constexpr uint32_t kEntryDir = 1u << 31;

// The entry mode of a tar header, from its type byte and its mode field.
uint32_t entryMode(unsigned char typeflag, int64_t headerMode);

// One entry each; the folder above the path is created first with 0755.
error::Error writeFile(const std::string& path, uint32_t mode, stream::Reader& data);
error::Error writeSymlink(const std::string& path, const std::string& linkname);
error::Error writeHardlink(const std::string& path, const std::string& existing);

}  // namespace plaudin::archive
