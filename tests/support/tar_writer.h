// A small tar and gzip writer for building test archives in code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport::tarwriter {

struct Entry {
  unsigned char type = '0';
  std::string name;
  std::string linkname;
  int64_t mode = 0644;
  std::string data;
  int64_t size = -1;        // the header's size field; -1 takes data.size()
  bool ustar = false;       // POSIX ustar magic instead of the GNU one
  bool base256 = false;     // size field in base-256
  std::string prefix;       // ustar prefix field
};

// One 512-byte header block with a valid checksum. Names longer than the field are cut.
std::string HeaderBlock(const Entry& e);
// "LEN key=value\n".
std::string PaxRecord(std::string_view key, std::string_view value);

class Builder {
 public:
  // Header (after 'L' and 'K' records when the names do not fit), data and padding.
  Builder& Add(const Entry& e);
  Builder& File(std::string name, std::string data, int64_t mode = 0644);
  Builder& Dir(std::string name, int64_t mode = 0755);
  Builder& Raw(std::string_view bytes);
  // The end marker: two zero blocks.
  Builder& End();
  const std::string& str() const { return out_; }

 private:
  std::string out_;
};

// gzip data (one member) holding the bytes.
std::string Gzip(std::string_view data);
// gzip data holding the bytes, then a deflate block of the reserved type where the end should be.
std::string GzipThenBadBlock(std::string_view data);

}  // namespace testsupport::tarwriter
