// The check of the embedded assets, and where the installation stage draws its progress bars.
#pragma once

#include <string>

#include "error/error.h"
#include "stream/stream.h"

namespace plaudin {

// Reads every embedded archive's whole gzip stream in memory, its length and checksum included;
// a damaged or missing one is a critical error. Runs before anything is read from, run in or
// written to the prefix, so that a damaged installer leaves an installation as it found it.
error::Error checkArchives();

// Reads every other asset that the run reads (the versions file, the uninstaller template and
// the icons) whole; a missing or unreadable one is a critical error. Runs with checkArchives,
// so that a damaged installer is found before it changes anything.
error::Error checkAssets();

// The whole data of an asset; a failure is the critical error "failed to open PATH" or
// "failed to read PATH" around its cause.
error::Result<std::string> readAsset(const std::string& path);

// Sends the bars to `out` with lines of `width` cells instead of standard output and the
// console's width; nullptr returns to standard output.
void SetProgressOutputForTesting(stream::Writer* out, int width);

}  // namespace plaudin
