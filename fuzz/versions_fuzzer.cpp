// The versions decoder over fuzzed documents, into a value that already holds something.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "plaudin/versions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  plaudin::versions v{"r", "z", "w", "g"};
  error::Error err = plaudin::decodeVersions(text, v);
  if (err && err.Text().empty()) {
    std::fprintf(stderr, "fuzz_versions: a failure without its text\n");
    abort();
  }
  (void)v.String();
  return 0;
}
