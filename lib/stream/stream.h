// Byte streams: the console streams and whatever stands in for them in tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error/error.h"

namespace stream {

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads at least one byte and at most n; 0 bytes only at the end of the input.
  virtual error::Result<size_t> Read(char* buf, size_t n) = 0;
  // Closing an input stream; most do nothing.
  virtual void Close() {}
};

class Writer {
 public:
  virtual ~Writer() = default;
  virtual error::Error Write(std::string_view data) = 0;
};

// A reader over fixed bytes, one Read at a time delivering at most `chunk` bytes (a console key
// press delivers the bytes of one key). Fails after its bytes when `failAtEnd` is set.
class StringReader : public Reader {
 public:
  explicit StringReader(std::string data, size_t chunk = SIZE_MAX, bool failAtEnd = false)
      : data_(std::move(data)), chunk_(chunk), failAtEnd_(failAtEnd) {}
  error::Result<size_t> Read(char* buf, size_t n) override;
  size_t Consumed() const { return pos_; }

 private:
  std::string data_;
  size_t pos_ = 0;
  size_t chunk_;
  bool failAtEnd_;
};

// Collects what is written.
class StringWriter : public Writer {
 public:
  error::Error Write(std::string_view data) override {
    out_ += data;
    return {};
  }
  const std::string& str() const { return out_; }
  void clear() { out_.clear(); }

 private:
  std::string out_;
};

// Drops what is written.
class NullWriter : public Writer {
 public:
  error::Error Write(std::string_view) override { return {}; }
};

}  // namespace stream
