// Where the installation stage draws its progress bars.
#pragma once

#include "stream/stream.h"

namespace plaudin {

// Sends the bars to `out` with lines of `width` cells instead of standard output and the
// console's width; nullptr returns to standard output.
void SetProgressOutputForTesting(stream::Writer* out, int width);

}  // namespace plaudin
