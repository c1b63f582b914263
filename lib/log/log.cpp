#include "log/log.h"

#include <cstdio>
#include <mutex>

#include "wallclock/wallclock.h"

namespace logging {

namespace {

std::mutex g_mu;
Sink g_sink;

std::string_view baseName(std::string_view file) {
  size_t i = file.find_last_of("/\\");
  return i == std::string_view::npos ? file : file.substr(i + 1);
}

std::string stamp(const std::tm& t) {
  return strfmt::Sprintf("%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                         t.tm_hour, t.tm_min, t.tm_sec);
}

void endLine(std::string& s) {
  if (s.empty() || s.back() != '\n') s.push_back('\n');
}

void toStderr(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string FullLine(const std::tm& t, std::string_view file, int line, std::string_view message) {
  std::string s = stamp(t);
  s += ' ';
  s += baseName(file);
  s += ':';
  s += std::to_string(line);
  s += ": ";
  s += message;
  endLine(s);
  return s;
}

std::string ShortLine(const std::tm& t, std::string_view message) {
  std::string s = stamp(t);
  s += ' ';
  s += message;
  endLine(s);
  return s;
}

void SetSink(Sink sink) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_sink = std::move(sink);
}

void WriteShort(std::string_view message) { toStderr(ShortLine(wallclock::LocalNow(), message)); }

void Write(const char* file, int line, std::string_view message) {
  std::tm t = wallclock::LocalNow();
  std::lock_guard<std::mutex> lock(g_mu);
  if (g_sink) {
    g_sink(FullLine(t, file, line, message));
  } else {
    toStderr(ShortLine(t, message));
  }
}

}  // namespace logging
