#include <cstdio>
#include <string_view>

#include "plaudin/startup.h"
#include "plaudin/versions.h"

int main(int argc, char** argv) {
  plaudin::initialize();
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "-version" || a == "--version") {
      std::string listing = plaudin::releaseVersions.String();
      std::fwrite(listing.data(), 1, listing.size(), stdout);
      std::fputs("\n", stdout);
      return 0;
    }
  }
  return 0;
}
