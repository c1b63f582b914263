// Writes each argument, ended by a NUL byte, to the file named by ZENDREL_RECORD_FILE and ends
// with the status in ZENDREL_RECORD_STATUS (0 when unset).
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
namespace {

std::string Utf8(const wchar_t* w) {
  std::string out;
  for (; *w; ++w) {
    unsigned long c = static_cast<unsigned short>(*w);
    if (c >= 0xD800 && c < 0xDC00 && w[1] >= 0xDC00 && w[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<unsigned short>(w[1]) - 0xDC00);
      ++w;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* file = _wgetenv(L"ZENDREL_RECORD_FILE");
  const wchar_t* status = _wgetenv(L"ZENDREL_RECORD_STATUS");
  FILE* f = file ? _wfopen(file, L"wb") : nullptr;
  for (int i = 1; f && i < argc; ++i) {
    std::string a = Utf8(argv[i]);
    fwrite(a.data(), 1, a.size() + 1, f);
  }
  if (f) fclose(f);
  return status ? _wtoi(status) : 0;
}
#else
int main(int argc, char** argv) {
  const char* file = std::getenv("ZENDREL_RECORD_FILE");
  const char* status = std::getenv("ZENDREL_RECORD_STATUS");
  FILE* f = file ? std::fopen(file, "wb") : nullptr;
  for (int i = 1; f && i < argc; ++i) {
    std::string a = argv[i];
    std::fwrite(a.data(), 1, a.size() + 1, f);
  }
  if (f) std::fclose(f);
  return status ? std::atoi(status) : 0;
}
#endif
