// Backs up a folder the way the backup stage does: Compress with its one log line written to
// a log file.
//
//   compress_bench SOURCE DEST.zip LOGFILE
#include <cstdio>

#include "log/log.h"
#include "platform/files.h"
#include "plaudin/internal/archive/compress.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: compress_bench SOURCE DEST.zip LOGFILE\n");
    return 2;
  }
  auto log = platform::OpenFile(argv[3], platform::kWrite | platform::kCreate | platform::kTruncate, 0600);
  if (!log) {
    std::fprintf(stderr, "%s\n", log.error().Text().c_str());
    return 1;
  }
  logging::SetSink([&log](std::string_view line) { error::Ignore(log->Write(line)); });
  plaudin::archive::CompressOptions opts;
  opts.Excludes = {"var"};
  error::Error e = plaudin::archive::Compress(argv[1], argv[2], opts);
  logging::SetSink({});
  if (e) {
    std::fprintf(stderr, "%s\n", e.Text().c_str());
    return 1;
  }
  return 0;
}
