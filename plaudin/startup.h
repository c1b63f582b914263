// The installer package's start-up: build settings, the embedded assets, the parsed templates
// and the versions, set up once before the entry's own start-up.
#pragma once

#include <optional>
#include <string>

#include "plaudin/assets_windows.h"

namespace plaudin {

// A start-up step that failed: the status the process ends with and the text for standard
// error, as a dated log line or as it stands.
struct StartupFailure {
  int status = 1;
  std::string text;
  bool dated = true;
};

// The table that the build embeds (generated; each executable links one).
const assets::Table& embeddedTable();

// The steps of initialize, in order, stopping at the first failure.
std::optional<StartupFailure> startup();

// Runs the start-up; on failure writes its text to standard error and ends the process.
void initialize();

}  // namespace plaudin
