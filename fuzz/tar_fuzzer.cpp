// Extract over fuzzed archives into a scratch folder that lies alone in a sentinel folder.
// After each input nothing but the scratch folder may stand in the sentinel, and the write
// guard must have seen no change outside the scratch folder.
//
// An input that starts with the gzip magic is the archive as it stands (extracted with
// Behavior 1). Any other input is one option byte and a plain tar stream that is compressed
// here, so that mutations reach the tar reader instead of breaking the deflate stream: bits 0-1
// of the byte give Behavior, bit 2 asks for the header checksum of every non-zero block to be
// set right.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/write_guard.h"
#include "log/log.h"
#include "plaudin/internal/archive/extract.h"
#include "stream/stream.h"

namespace {

std::string sentinel, scratch;

void fixChecksums(std::string& tar) {
  for (size_t off = 0; off + 512 <= tar.size(); off += 512) {
    char* b = tar.data() + off;
    bool zero = true;
    for (size_t i = 0; i < 512 && zero; ++i) zero = b[i] == 0;
    if (zero) continue;
    std::memset(b + 148, ' ', 8);
    unsigned sum = 0;
    for (size_t i = 0; i < 512; ++i) sum += static_cast<unsigned char>(b[i]);
    std::snprintf(b + 148, 8, "%06o", sum);
  }
}

// Its own gzip (the fastest level, since it runs for every input) and removeTree rather than the
// tests' helpers: the fuzz build has no tests/ and no GoogleTest, which those helpers link.
std::string gzip(const std::string& raw) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) abort();
  std::string out(deflateBound(&z, raw.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Removes a tree without following links; folders are opened up first, since an archive may
// have made them read-only.
void removeTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);
    if (DIR* d = opendir(path.c_str())) {
      while (struct dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        removeTree(path + "/" + e->d_name);
      }
      closedir(d);
    }
    if (rmdir(path.c_str()) != 0) {
      std::fprintf(stderr, "fuzz_tar: cannot remove %s\n", path.c_str());
      abort();
    }
  } else if (unlink(path.c_str()) != 0) {
    std::fprintf(stderr, "fuzz_tar: cannot remove %s\n", path.c_str());
    abort();
  }
}

// The names in the sentinel other than the scratch folder.
std::string strangers() {
  std::string found;
  DIR* d = opendir(sentinel.c_str());
  if (d == nullptr) return "(sentinel gone)";
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != ".." && n != "scratch") found += " " + n;
  }
  closedir(d);
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zendrel-fuzz-tar.XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) abort();
  char resolved[PATH_MAX];
  if (realpath(templ.c_str(), resolved) == nullptr) abort();
  sentinel = resolved;
  scratch = sentinel + "/scratch";
  logging::SetSink([](std::string_view) {});
  atexit([] { removeTree(sentinel); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string archive;
  plaudin::archive::ExtractOptions options;
  if (in.size() >= 2 && in[0] == '\x1f' && in[1] == '\x8b') {
    archive = std::move(in);
    options.Behavior = plaudin::archive::kBehaviorOverwrite;
  } else {
    if (in.empty()) return 0;
    const unsigned char control = static_cast<unsigned char>(in[0]);
    std::string tar = in.substr(1);
    options.Behavior = control & 3;
    if (control & 4) fixChecksums(tar);
    archive = gzip(tar);
  }

  stream::StringReader reader(std::move(archive));
  fuzzguard::Arm(scratch);
  error::Error err = plaudin::archive::Extract(reader, scratch, options);
  fuzzguard::Disarm();
  error::Ignore(err);

  const std::string outside = fuzzguard::Violation();
  const std::string extra = strangers();
  if (!outside.empty() || !extra.empty()) {
    std::fprintf(stderr, "fuzz_tar: write outside the scratch folder:%s%s%s\n", outside.empty() ? "" : " ",
                 outside.c_str(), extra.c_str());
    abort();
  }
  removeTree(scratch);
  return 0;
}
