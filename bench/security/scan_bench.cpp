// The check that the installer makes once an existing prefix is closed, before the control chain
// first runs: the trust rule over Scripts, env and everything below them. Makes an installation
// with FILES files in env (100 to a folder) under PREFIX when it has none, then times whole
// checks and prints the median.
//
//   scan_bench PREFIX [FILES] [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "filepath/filepath.h"
#include "platform/files.h"
#include "plaudin/internal/zendrel/zendrel.h"

namespace {

error::Error makeInstallation(const std::string& prefix, int files) {
  const plaudin::zendrel::Zendrel z{prefix};
  if (error::Error e = platform::MkdirAll(filepath::Dir(z.Path()))) return e;
  if (error::Error e = platform::WriteFile(z.Path(), "@exit /b 0\r\n")) return e;
  for (int i = 0; i < files; i++) {
    const std::string dir = filepath::Join(prefix, "env", "lib", "pkg" + std::to_string(i / 100));
    if (i % 100 == 0) {
      if (error::Error e = platform::MkdirAll(dir)) return e;
    }
    if (error::Error e = platform::WriteFile(filepath::Join(dir, "m" + std::to_string(i) + ".py"), "x = 1\n")) return e;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: scan_bench PREFIX [FILES] [ROUNDS]\n");
    return 2;
  }
  const std::string prefix = argv[1];
  const int files = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 16000;
  const int rounds = argc == 4 ? std::max(1, std::atoi(argv[3])) : 9;
  if (!platform::Lstat(filepath::Join(prefix, "env"))) {
    if (error::Error e = makeInstallation(prefix, files)) {
      std::fprintf(stderr, "%s\n", e.Text().c_str());
      return 1;
    }
  }
  std::vector<double> ms;
  for (int i = 0; i < rounds; i++) {
    const auto start = std::chrono::steady_clock::now();
    error::Error e = plaudin::zendrel::Zendrel{prefix}.CheckTree();
    const auto end = std::chrono::steady_clock::now();
    if (e) {
      std::fprintf(stderr, "%s\n", e.Text().c_str());
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("check of %s: median %.1f ms over %d rounds (min %.1f, max %.1f)\n", prefix.c_str(), ms[ms.size() / 2],
              rounds, ms.front(), ms.back());
  return 0;
}
