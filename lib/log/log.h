// The log: one line a message, "YYYY/MM/DD hh:mm:ss file.cpp:42: message". While no sink is set
// the short form "YYYY/MM/DD hh:mm:ss message" goes to standard error. Writes are not buffered
// here, so what was logged is on disk however the process ends.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "strfmt/strfmt.h"

namespace logging {

// Receives each finished line (with its line feed).
using Sink = std::function<void(std::string_view line)>;

// Sends the full form to the sink; an empty sink returns to the short form on standard error.
void SetSink(Sink sink);

// Writes one log line for a call at file:line.
void Write(const char* file, int line, std::string_view message);

// The two forms of a line, for the given local time.
std::string FullLine(const std::tm& t, std::string_view file, int line, std::string_view message);
std::string ShortLine(const std::tm& t, std::string_view message);
// Writes a line in the short form to standard error, now.
void WriteShort(std::string_view message);

}  // namespace logging

#define LOGF(...) ::logging::Write(__FILE__, __LINE__, ::strfmt::Sprintf(__VA_ARGS__))
