// The check of the embedded archives, and where the installation stage draws its progress bars.
#pragma once

#include "error/error.h"
#include "stream/stream.h"

namespace plaudin {

// Reads every embedded archive's whole gzip stream in memory, its length and checksum included;
// a damaged or missing one is a critical error. Runs before anything is read from, run in or
// written to the prefix, so that a damaged installer leaves an installation as it found it.
error::Error checkArchives();

// Sends the bars to `out` with lines of `width` cells instead of standard output and the
// console's width; nullptr returns to standard output.
void SetProgressOutputForTesting(stream::Writer* out, int width);

}  // namespace plaudin
