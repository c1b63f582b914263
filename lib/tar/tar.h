// Reading a gzip-compressed tar archive forward, once, without seeking: a gzip decompressor and
// a tar reader, both plain byte streams.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "error/error.h"
#include "stream/stream.h"

namespace tar {

// The decompressed content of gzip data (one member or several in a row). The trailer of a
// member is checked only when bytes past its end are asked for, so a reader that stops early
// never sees a damaged trailer.
class GzipReader : public stream::Reader {
 public:
  // Reads and checks the first gzip header at once.
  static error::Result<std::unique_ptr<GzipReader>> New(stream::Reader& src);
  ~GzipReader() override;
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  error::Result<size_t> Read(char* buf, size_t n) override;

 private:
  struct State;
  explicit GzipReader(std::unique_ptr<State> s);
  // Decompresses the next bytes into buf, which holds n.
  error::Result<size_t> produce(char* buf, size_t n);
  std::unique_ptr<State> s_;
};

struct Header {
  unsigned char typeflag = 0;
  std::string name;
  std::string linkname;
  int64_t mode = 0;
  int64_t size = 0;  // bytes of data that Read delivers for the entry
};

// Entries of a tar archive in the ustar, GNU or old layouts. GNU long names ('L', 'K') and pax
// extended headers ('x') are merged into the entry that follows them; a pax global header is
// delivered as an entry of type 'g'. An old NUL type byte comes out as '5' for a name ending in
// "/" and as '0' otherwise.
class Reader : public stream::Reader {
 public:
  explicit Reader(stream::Reader& src);

  // The next entry, or nullptr at the end of the archive. What is left of the current entry's
  // data is read past first. After an error every call returns it again.
  error::Result<const Header*> Next();

  // The current entry's data; 0 at its end.
  error::Result<size_t> Read(char* buf, size_t n) override;

 private:
  error::Error readBlock(char* block, bool* eof);
  error::Error skip(int64_t n);
  error::Result<std::string> readSpecial(int64_t size);

  stream::Reader& src_;
  Header hdr_;
  int64_t remaining_ = 0;
  int64_t padding_ = 0;
  bool done_ = false;
  error::Error err_;
};

}  // namespace tar
