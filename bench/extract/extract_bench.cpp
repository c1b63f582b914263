// Extracts an archive file the way the installation stage does: one forward pass through
// Extract, one log line per entry written to a log file without buffering.
//
//   extract_bench ARCHIVE.tar.gz DEST LOGFILE
#include <cstdio>

#include "log/log.h"
#include "platform/files.h"
#include "plaudin/internal/archive/extract.h"

namespace {

class FileReader : public stream::Reader {
 public:
  explicit FileReader(platform::File& f) : f_(f) {}
  error::Result<size_t> Read(char* buf, size_t n) override { return f_.Read(buf, n); }

 private:
  platform::File& f_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: extract_bench ARCHIVE DEST LOGFILE\n");
    return 2;
  }
  auto in = platform::OpenFile(argv[1], platform::kRead);
  if (!in) {
    std::fprintf(stderr, "%s\n", in.error().Text().c_str());
    return 1;
  }
  auto log = platform::OpenFile(argv[3], platform::kWrite | platform::kCreate | platform::kTruncate, 0600);
  if (!log) {
    std::fprintf(stderr, "%s\n", log.error().Text().c_str());
    return 1;
  }
  logging::SetSink([&log](std::string_view line) { error::Ignore(log->Write(line)); });
  FileReader r(*in);
  plaudin::archive::ExtractOptions opts;
  opts.Behavior = plaudin::archive::kBehaviorKeep;
  error::Error e = plaudin::archive::Extract(r, argv[2], opts);
  logging::SetSink({});
  if (e) {
    std::fprintf(stderr, "%s\n", e.Text().c_str());
    return 1;
  }
  return 0;
}
