// The parts of the file facility built on OpenFile and File alone, the same on every platform.
#include "platform/files.h"

#include <utility>

namespace platform {

using error::Error;
using error::Result;

File::File(File&& o) noexcept : name_(std::move(o.name_)), handle_(o.handle_) { o.handle_ = -1; }
File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    error::Ignore(Close());
    name_ = std::move(o.name_);
    handle_ = o.handle_;
    o.handle_ = -1;
  }
  return *this;
}
File::~File() { error::Ignore(Close()); }

Result<std::string> ReadFile(const std::string& path) {
  auto f = OpenFile(path, kRead);
  if (!f) return error::Fail(f.error());
  std::string out;
  char buf[65536];
  for (;;) {
    auto n = f->Read(buf, sizeof buf);
    if (!n) return error::Fail(n.error());
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

Error NotOwnFileError(std::string_view path) {
  return Error::New("open " + std::string(path) + ": not a file of its own (a link)");
}

Error WriteFile(const std::string& path, std::string_view data, uint32_t mode) {
  auto f = OpenFile(path, kWrite | kCreate | kTruncate, mode);
  if (!f) return f.error();
  if (Error e = f->Write(data)) return e;
  return f->Close();
}

}  // namespace platform
