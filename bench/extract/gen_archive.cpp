// Writes a deterministic gzip-compressed tar archive shaped like the product's runtime archive:
// 16,861 regular files (44 of them 0777, the rest 0666) holding about 250 MB, 1,464 names too
// long for the header (GNU 'L' records, up to 133 bytes), one name twice, the largest file
// 10,088,448 bytes, content that deflate shrinks about 4:1, some 1,800 folders. No directory or
// link entries.
//
//   gen_archive OUT.tar.gz
// It writes its own headers rather than use the tests' tar writer: it streams the 250 MB to the
// file instead of building it in memory, and the benchmarks do not link the test helpers.
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 16861;
constexpr int kExecutables = 44;
constexpr int kLongNames = 1464;
constexpr size_t kLongest = 133;
constexpr int64_t kLargest = 10088448;
constexpr int64_t kTotal = 250000000;

struct Rng {
  uint64_t s;
  uint64_t Next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
  uint64_t Below(uint64_t n) { return Next() % n; }
};

// Lines of code-like words, picked with a skew so that lines repeat as they do in program files,
// with a few numbers and binary runs between them.
std::string makeCorpus(Rng& rng, size_t size) {
  std::vector<std::string> words(3000);
  for (std::string& w : words) {
    size_t len = 2 + rng.Below(11);
    for (size_t i = 0; i < len; i++) w.push_back(static_cast<char>('a' + rng.Below(26)));
  }
  const char* seps[] = {" ", " ", " ", "_", ".", "(", ")", ", ", " = ", "::"};
  std::vector<std::string> lines(800);
  for (std::string& l : lines) {
    l.assign(rng.Below(4) * 4, ' ');
    for (size_t k = 2 + rng.Below(9); k > 0; k--) {
      double u = rng.Unit();
      l += words[static_cast<size_t>(u * u * static_cast<double>(words.size()))];
      l += seps[rng.Below(sizeof seps / sizeof seps[0])];
    }
    l += "\n";
  }
  std::string out;
  out.reserve(size + 256);
  while (out.size() < size) {
    uint64_t r = rng.Below(1000);
    if (r < 3) {
      size_t run = 16 + rng.Below(96);
      for (size_t i = 0; i < run; i++) out.push_back(static_cast<char>(rng.Next()));
    } else if (r < 80) {
      out += std::to_string(rng.Next() % 100000) + " ";
    } else {
      double u = rng.Unit();
      out += lines[static_cast<size_t>(u * u * static_cast<double>(lines.size()))];
    }
  }
  out.resize(size);
  return out;
}

class Gz {
 public:
  explicit Gz(FILE* f) : f_(f) {
    deflateInit2(&z_, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  }
  void Write(const char* p, size_t n, int flush = Z_NO_FLUSH) {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
    z_.avail_in = static_cast<uInt>(n);
    do {
      z_.next_out = out_;
      z_.avail_out = sizeof out_;
      deflate(&z_, flush);
      std::fwrite(out_, 1, sizeof out_ - z_.avail_out, f_);
    } while (z_.avail_out == 0);
  }
  void Finish() {
    Write(nullptr, 0, Z_FINISH);
    deflateEnd(&z_);
  }
  uint64_t In() const { return z_.total_in; }

 private:
  FILE* f_;
  z_stream z_{};
  Bytef out_[1 << 16];
};

void writeHeader(Gz& gz, unsigned char type, const std::string& name, int64_t mode, int64_t size) {
  char b[512] = {};
  std::memcpy(b, name.data(), std::min<size_t>(name.size(), 100));
  std::snprintf(b + 100, 8, "%07llo", static_cast<unsigned long long>(mode));
  std::snprintf(b + 108, 8, "%07o", 0);
  std::snprintf(b + 116, 8, "%07o", 0);
  std::snprintf(b + 124, 12, "%011llo", static_cast<unsigned long long>(size));
  std::snprintf(b + 136, 12, "%011o", 1700000000u);
  b[156] = static_cast<char>(type);
  std::memcpy(b + 257, "ustar  \0", 8);
  std::memset(b + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : b) sum += c;
  std::snprintf(b + 148, 8, "%06o", sum);
  b[155] = ' ';
  gz.Write(b, 512);
}

void pad(Gz& gz, int64_t size) {
  static const char zeros[512] = {};
  gz.Write(zeros, static_cast<size_t>((512 - size % 512) % 512));
}

std::string makeName(Rng& rng, int i, bool longName) {
  static const char* tops[] = {"Lib/site-packages", "Lib", "DLLs", "Library/bin", "Library/share", "share/zendrel"};
  static const char* exts[] = {".py", ".pyc", ".dll", ".pyd", ".json", ".txt", ".h", ".dat"};
  // About 1,800 folders, as a runtime tree has: packages with a few subfolders each.
  std::string n = tops[rng.Below(6)];
  n += "/pkg" + std::to_string(rng.Below(60));
  if (uint64_t sub = rng.Below(5); sub > 0) n += "/sub" + std::to_string(sub);
  n += "/module_" + std::to_string(i) + exts[rng.Below(8)];
  if (!longName) return n.size() > 100 ? n.substr(n.size() - 100) : n;
  // Lengths from 101 to the longest, the longest itself at least once.
  size_t want = i % 97 == 0 ? kLongest : 101 + rng.Below(kLongest - 100);
  std::string deep = "Lib/site-packages/pkg" + std::to_string(i % 60) + "/tests/data/";
  std::string file = "case_" + std::to_string(i) + ".json";
  while (deep.size() + file.size() < want) deep += static_cast<char>('a' + rng.Below(26));
  return (deep + file).substr(0, want - file.size()) + file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_archive OUT.tar.gz\n");
    return 2;
  }
  Rng rng{20261231};
  const std::string corpus = makeCorpus(rng, 16 << 20);

  // Sizes: one largest file, the rest log-normal scaled to the total.
  std::vector<int64_t> sizes(kFiles);
  std::vector<double> raw(kFiles);
  double sum = 0;
  for (int i = 1; i < kFiles; i++) {
    double u1 = rng.Unit() + 1e-12, u2 = rng.Unit();
    double normal = std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    raw[i] = std::min(std::exp(8.3 + 1.6 * normal), 4.0e6);
    sum += raw[i];
  }
  const double scale = static_cast<double>(kTotal - kLargest) / sum;
  int64_t total = kLargest;
  sizes[0] = kLargest;
  for (int i = 1; i < kFiles; i++) {
    sizes[i] = std::min<int64_t>(static_cast<int64_t>(raw[i] * scale), kLargest - 1);
    total += sizes[i];
  }
  sizes[kFiles - 1] += kTotal - total;

  FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  Gz gz(f);
  std::vector<std::string> names(kFiles);
  for (int i = 0; i < kFiles; i++) {
    // Every 11th file gets a long name until there are enough; the last repeats an earlier name.
    bool longName = i % 11 == 5 && i / 11 < kLongNames;
    names[i] = i == kFiles - 1 ? names[kFiles / 2] : makeName(rng, i, longName);
    if (names[i].size() > 100) {
      writeHeader(gz, 'L', "././@LongLink", 0644, static_cast<int64_t>(names[i].size() + 1));
      gz.Write(names[i].c_str(), names[i].size() + 1);
      pad(gz, static_cast<int64_t>(names[i].size() + 1));
    }
    const int64_t mode = i % (kFiles / kExecutables) == 7 && i / (kFiles / kExecutables) < kExecutables ? 0777 : 0666;
    writeHeader(gz, '0', names[i], mode, sizes[i]);
    for (int64_t left = sizes[i]; left > 0;) {
      size_t off = rng.Below(corpus.size() - (1 << 16));
      size_t n = static_cast<size_t>(std::min<int64_t>(left, 1 << 16));
      gz.Write(corpus.data() + off, n);
      left -= static_cast<int64_t>(n);
    }
    pad(gz, sizes[i]);
  }
  static const char end[1024] = {};
  gz.Write(end, sizeof end);
  const uint64_t in = gz.In();
  gz.Finish();
  long out = std::ftell(f);
  std::fclose(f);
  std::fprintf(stderr, "%s: %d files, %lld bytes of data, %llu bytes of tar, %ld bytes compressed (%.2f:1)\n", argv[1],
               kFiles, static_cast<long long>(kTotal), static_cast<unsigned long long>(in), out,
               static_cast<double>(in) / static_cast<double>(out));
  return 0;
}
