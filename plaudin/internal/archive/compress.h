// Backup of a directory into a new ZIP file.
#pragma once

#include <string>
#include <vector>

#include "error/error.h"

namespace plaudin::archive {

struct CompressOptions {
  // Top-level entry names of the source left out, compared as the file system compares names.
  std::vector<std::string> Excludes;
};

// Packs the top-level entries of `source`, but the excluded ones, into the new archive
// `destination`. A relative source or destination is taken against the working directory of
// the call; the working directory is the same afterwards, whatever happens. After a failure the
// archive file stays, finished, with the entries written before it.
error::Error Compress(const std::string& source, const std::string& destination, const CompressOptions& options);

}  // namespace plaudin::archive
