#include "stream/stream.h"

#include <algorithm>
#include <cstring>

namespace stream {

error::Result<size_t> StringReader::Read(char* buf, size_t n) {
  if (pos_ >= data_.size()) {
    if (failAtEnd_) return error::Fail(error::Error::New("read failed"));
    return size_t{0};
  }
  size_t k = std::min({n, chunk_, data_.size() - pos_});
  std::memcpy(buf, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

}  // namespace stream
