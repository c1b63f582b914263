// Backup of a directory into a new ZIP file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace plaudin::archive {

struct CompressOptions {
  // Top-level entry names of the source left out, compared as the file system compares names.
  std::vector<std::string> Excludes;
};

// What the name of an archive being written ends in until it is whole.
inline constexpr std::string_view kPartialSuffix = ".partial";

// Packs the top-level entries of `source`, but the excluded ones, into the new archive
// `destination`. A relative source or destination is taken against the working directory of
// the call; the working directory is the same afterwards, whatever happens. The archive is
// written as `destination` with kPartialSuffix added and takes its own name once it is whole
// and on the disk; after a failure neither name is left.
error::Error Compress(const std::string& source, const std::string& destination, const CompressOptions& options);

}  // namespace plaudin::archive
