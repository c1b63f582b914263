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

// What a start-up step ends with: empty when it succeeded. Like error::Error, dropping it unread
// is a build error.
class [[nodiscard]] StartupOutcome : public std::optional<StartupFailure> {
 public:
  using std::optional<StartupFailure>::optional;
};

// The table that the build embeds (generated; each executable links one).
const assets::Table& embeddedTable();

// The steps of initialize, in order, stopping at the first failure.
StartupOutcome startup();

// Runs the start-up; on failure writes its text to standard error and ends the process.
void initialize();

}  // namespace plaudin
