// Unpacking a gzip-compressed tar stream into a directory.
#pragma once

#include <cstdint>
#include <string>

#include "error/error.h"
#include "stream/stream.h"

namespace plaudin::archive {

struct ExtractOptions {
  // What to do with an entry whose target exists already: 0 keeps it (logged "Skip"), 1 writes
  // over it (logged "Overwrite"), any other value writes over it too (logged "OK").
  int64_t Behavior = 0;
};

// Unpacks the entries in archive order into `destination` (which need not exist). The stream is
// read forward once and neither seeked nor closed. One log line for each entry written or
// skipped; the first failure ends the extraction and nothing written before it is undone. An
// entry whose name, or hard-link name, would land outside the destination is refused.
error::Error Extract(stream::Reader& reader, const std::string& destination, const ExtractOptions& options);

// Reads a gzip stream to its end once, checking the CRC and length of every member, and writes
// nothing: a damaged archive is found before anything is changed for it.
error::Error Check(stream::Reader& reader);

// The entry mode of a tar header: permission bits with the file-type and special bits moved to
// the high bits (directory 1<<31, symlink 1<<27, device 1<<26, ...).
uint32_t entryMode(unsigned char typeflag, int64_t headerMode);

// One entry each; the folder above the path is created first with 0755.
error::Error writeFile(const std::string& path, uint32_t mode, stream::Reader& data);
error::Error writeSymlink(const std::string& path, const std::string& linkname);
error::Error writeHardlink(const std::string& path, const std::string& existing);

}  // namespace plaudin::archive
