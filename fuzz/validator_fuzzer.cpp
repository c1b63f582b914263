// Every validator and the token mask over the same fuzzed text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plaudin/internal/zendrel/zendrel.h"
#include "plaudin/validator.h"

namespace {

void check(const char* name, const error::Error& err) {
  if (err && err.Text().empty()) {
    std::fprintf(stderr, "fuzz_validator: %s failed without a message\n", name);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string s(reinterpret_cast<const char*>(data), size);
  check("validatePrefix", plaudin::validatePrefix(s));
  const error::Error token = plaudin::validateToken(s);
  check("validateToken", token);
  check("validateHost", plaudin::validateHost(s));
  check("validatePort", plaudin::validatePort(s));
  check("validateProtocol", plaudin::validateProtocol(s));
  (void)plaudin::isFilePath(s);
  (void)plaudin::isIPAddress(s);
  (void)plaudin::isDNSName(s);
  (void)plaudin::isWebsocketProtocol(s);

  // The mask shows nothing of the token but its length.
  const std::string masked = plaudin::zendrel::Mask(s);
  if (masked.size() > s.size() || masked.find_first_not_of('*') != std::string::npos) {
    std::fprintf(stderr, "fuzz_validator: the mask shows more than asterisks\n");
    abort();
  }
  // A refused token appears in its message only masked.
  if (token && token.Text() != "'" + masked + "' is not valid token") {
    std::fprintf(stderr, "fuzz_validator: the token's message is no masked form: %s\n", token.Text().c_str());
    abort();
  }
  return 0;
}
