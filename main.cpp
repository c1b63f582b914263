#include <cstdio>

#include "plaudin/version.h"

int main() {
  std::printf("zendrel installer %s\n", plaudin::InstallerVersion());
  return 0;
}
