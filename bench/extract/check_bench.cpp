// The whole-archive check that a run makes before it reads, runs or changes anything in the
// prefix: one pass through the gzip stream held in memory, as the embedded archives are. Times
// the pass alone, the archive already read, and prints the median of the rounds.
//
//   check_bench ARCHIVE.tar.gz [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "plaudin/internal/archive/extract.h"
#include "stream/stream.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: check_bench ARCHIVE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 9;
  auto data = platform::ReadFile(argv[1]);
  if (!data) {
    std::fprintf(stderr, "%s\n", data.error().Text().c_str());
    return 1;
  }
  std::vector<double> ms;
  for (int i = 0; i < rounds; i++) {
    stream::StringReader r(*data);
    const auto start = std::chrono::steady_clock::now();
    error::Error e = plaudin::archive::Check(r);
    const auto end = std::chrono::steady_clock::now();
    if (e) {
      std::fprintf(stderr, "%s\n", e.Text().c_str());
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  std::printf("check of %zu bytes in memory: median %.1f ms over %d rounds (min %.1f, max %.1f), %.0f MB/s\n",
              data->size(), median, rounds, ms.front(), ms.back(), data->size() / 1e3 / median);
  return 0;
}
