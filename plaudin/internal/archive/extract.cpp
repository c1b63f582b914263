#include "plaudin/internal/archive/extract.h"

#include <memory>
#include <vector>

#include "filepath/filepath.h"
#include "log/log.h"
#include "plaudin/internal/fsutil/fsutil.h"
#include "platform/files.h"
#include "strfmt/strfmt.h"
#include "tar/tar.h"

namespace plaudin::archive {

using error::Error;
using strfmt::Sprintf;

namespace {

constexpr size_t kCopyBuffer = 256 * 1024;

// The special bits and the file-type values of a tar header's mode field, as POSIX tar and cpio
// write them.
constexpr uint32_t kHeaderSticky = 01000;
constexpr uint32_t kHeaderSetgid = 02000;
constexpr uint32_t kHeaderSetuid = 04000;
constexpr uint64_t kHeaderTypeMask = 0170000;
constexpr uint64_t kHeaderFifo = 0010000;
constexpr uint64_t kHeaderCharDevice = 0020000;
constexpr uint64_t kHeaderDir = 0040000;
constexpr uint64_t kHeaderBlockDevice = 0060000;
constexpr uint64_t kHeaderSymlink = 0120000;
constexpr uint64_t kHeaderSocket = 0140000;

// The permission and special bits of an entry mode in the form the file system takes.
uint32_t sysMode(uint32_t mode) {
  uint32_t m = mode & kEntryPermMask;
  if (mode & kEntrySticky) m |= kHeaderSticky;
  if (mode & kEntrySetgid) m |= kHeaderSetgid;
  if (mode & kEntrySetuid) m |= kHeaderSetuid;
  return m;
}

Error makeParent(const std::string& path) {
  std::string dir = filepath::Dir(path);
  if (Error e = platform::MkdirAll(dir, 0755)) {
    return error::Wrap(e, Sprintf("failed to create directory %s [0755]", dir.c_str()));
  }
  return {};
}

// A name that, cleaned, climbs out of the folder it is joined to, or that names a drive or a
// share of its own. A leading separator only roots it in the folder.
bool escapes(const std::string& name) {
  size_t i = 0;
  while (i < name.size() && filepath::IsSeparator(name[i])) i++;
  std::string rest = name.substr(i);
  if (!filepath::VolumeName(rest).empty()) return true;
  std::string c = filepath::Clean(rest);
  return c == ".." || c.rfind(std::string("..") + filepath::kSeparator, 0) == 0;
}

// The symbolic links this extraction made: a later entry at or below one of them would be
// written wherever the link points.
class Links {
 public:
  void Add(const std::string& path) { links_.push_back({platform::PathKey(path), path}); }
  // The link that the path is or lies below, or nullptr.
  const std::string* Through(const std::string& path) const {
    if (links_.empty()) return nullptr;
    std::string p = platform::PathKey(path);
    for (const auto& [l, original] : links_) {
      if (p == l || (p.size() > l.size() && p.compare(0, l.size(), l) == 0 && filepath::IsSeparator(p[l.size()]))) {
        return &original;
      }
    }
    return nullptr;
  }

 private:
  std::vector<std::pair<std::string, std::string>> links_;  // compared form, path
};

}  // namespace

uint32_t entryMode(unsigned char typeflag, int64_t headerMode) {
  const uint64_t m = static_cast<uint64_t>(headerMode);
  uint32_t mode = static_cast<uint32_t>(m & kEntryPermMask);
  if (m & kHeaderSticky) mode |= kEntrySticky;
  if (m & kHeaderSetgid) mode |= kEntrySetgid;
  if (m & kHeaderSetuid) mode |= kEntrySetuid;
  const uint64_t type = m & kHeaderTypeMask;
  if (type == kHeaderDir || typeflag == '5') mode |= kEntryDir;
  if (type == kHeaderSymlink || typeflag == '2') mode |= kEntrySymlink;
  if (type == kHeaderBlockDevice || type == kHeaderCharDevice || typeflag == '4' || typeflag == '3') {
    mode |= kEntryDevice;
  }
  if (type == kHeaderCharDevice || typeflag == '3') mode |= kEntryCharDevice;
  if (type == kHeaderFifo || typeflag == '6') mode |= kEntryNamedPipe;
  if (type == kHeaderSocket) mode |= kEntrySocket;
  return mode;
}

namespace {

uint32_t filePerm(uint32_t mode) { return platform::WritableFileMode(sysMode(mode)); }

Error copyData(platform::File& f, const std::string& path, stream::Reader& data) {
  thread_local std::unique_ptr<char[]> buf(new char[kCopyBuffer]);
  for (;;) {
    auto n = data.Read(buf.get(), kCopyBuffer);
    if (!n) return error::Wrap(n.error(), Sprintf("failed to content to file %s", path.c_str()));
    if (*n == 0) break;
    if (Error e = f.Write(std::string_view(buf.get(), *n))) {
      return error::Wrap(e, Sprintf("failed to content to file %s", path.c_str()));
    }
  }
  // Closing can report a write that failed late; the entry is not written then.
  if (Error e = f.Close()) return error::Wrap(e, Sprintf("failed to content to file %s", path.c_str()));
  return {};
}

// A file that is overwritten is made anew: it then takes the folder's list and owner instead of
// keeping the entries it had, and a link in its place is replaced, not written through.
Error replaceable(const std::string& path) {
  auto info = platform::Lstat(path);
  if (!info || !(info->IsRegular() || info->IsSymlink())) return {};
  return platform::Remove(path);
}

}  // namespace

Error writeFile(const std::string& path, uint32_t mode, stream::Reader& data) {
  const uint32_t perm = filePerm(mode);
  constexpr unsigned kFlags = platform::kWrite | platform::kCreate | platform::kTruncate;
  // The folder mostly exists already: the open comes first, and the folders are made only when
  // it fails, which spares a lookup of the folder for each of thousands of files.
  auto f = platform::OpenFile(path, kFlags, perm);
  if (!f) {
    if (Error e = makeParent(path)) return e;
    f = platform::OpenFile(path, kFlags, perm);
  }
  if (!f) return error::Wrap(f.error(), Sprintf("failed to open file %s", path.c_str()));
  return copyData(*f, path, data);
}

Error writeSymlink(const std::string& path, const std::string& linkname) {
  if (Error e = makeParent(path)) return e;
  if (Error e = platform::Symlink(linkname, path)) {
    return error::Wrap(e, Sprintf("failed to create symlink %s -> %s", path.c_str(), linkname.c_str()));
  }
  return {};
}

Error writeHardlink(const std::string& path, const std::string& existing) {
  if (Error e = makeParent(path)) return e;
  if (Error e = platform::Link(existing, path)) {
    return error::Wrap(e, Sprintf("failed to create hardlink %s -> %s", path.c_str(), existing.c_str()));
  }
  return {};
}

Error Check(stream::Reader& reader) {
  auto gz = tar::GzipReader::New(reader);
  if (!gz) return gz.error();
  std::vector<char> buf(kCopyBuffer);
  for (;;) {
    auto n = (*gz)->Read(buf.data(), buf.size());
    if (!n) return n.error();
    if (*n == 0) return {};
  }
}

Error Extract(stream::Reader& reader, const std::string& destination, const ExtractOptions& options) {
  auto gz = tar::GzipReader::New(reader);
  if (!gz) return error::Wrap(gz.error(), "failed to create gzip reader");
  tar::Reader tr(**gz);
  Links links;
  for (;;) {
    auto next = tr.Next();
    if (!next) return error::Wrap(next.error(), "failed to read next");
    const tar::Header* h = *next;
    if (h == nullptr) return {};

    const std::string target = filepath::Join(destination, h->name);
    if (escapes(h->name)) {
      return Error::New(Sprintf("refusing to extract %s: it lies outside %s", h->name.c_str(), destination.c_str()));
    }

    const uint32_t mode = entryMode(h->typeflag, h->mode);
    const bool isFile = h->typeflag == '0' || h->typeflag == '3' || h->typeflag == '4' || h->typeflag == '6';
    // A file created exclusively did not exist: that answers the existence test in the same
    // system call, sparing a second walk of the path for each of thousands of new files. Any
    // failure (the name exists, a folder is missing, ...) takes the full way below.
    platform::File created;
    if (isFile && links.Through(target) == nullptr) {
      auto f = platform::OpenFile(target, platform::kWrite | platform::kCreate | platform::kExclusive,
                                  filePerm(mode));
      if (f) created = std::move(*f);
    }

    const char* label = "OK";
    if (!created.IsOpen() && fsutil::Exists(target)) {
      if (options.Behavior == kBehaviorKeep) {
        LOGF("info: %s - %s\n", "Skip", target.c_str());
        continue;
      }
      if (options.Behavior == kBehaviorOverwrite) label = "Overwrite";
    }
    // A skipped entry writes nothing, so only an entry that is written is refused here.
    if (const std::string* l = links.Through(target)) {
      return Error::New(Sprintf("refusing to extract %s: it lies at or below the symbolic link %s", h->name.c_str(),
                                l->c_str()));
    }

    switch (h->typeflag) {
      case '0':
      case '3':
      case '4':
      case '6':
        if (Error e = created.IsOpen() ? Error() : replaceable(target)) {
          return error::Wrap(e, Sprintf("failed to write file %s [0%o]", target.c_str(), mode));
        }
        if (Error e = created.IsOpen() ? copyData(created, target, tr) : writeFile(target, mode, tr)) {
          return error::Wrap(e, Sprintf("failed to write file %s [0%o]", target.c_str(), mode));
        }
        LOGF("info: %s - extract %s\n", label, target.c_str());
        break;
      case '1': {
        if (escapes(h->linkname)) {
          return Error::New(Sprintf("refusing to extract %s: its link %s lies outside %s", h->name.c_str(),
                                    h->linkname.c_str(), destination.c_str()));
        }
        const std::string existing = filepath::Join(destination, h->linkname);
        if (const std::string* l = links.Through(existing)) {
          return Error::New(Sprintf("refusing to extract %s: its link %s lies at or below the symbolic link %s",
                                    h->name.c_str(), h->linkname.c_str(), l->c_str()));
        }
        if (Error e = writeHardlink(target, existing)) {
          return error::Wrap(e, Sprintf("writeHardlink %s (0%o) failed", target.c_str(), mode));
        }
        LOGF("info: %s - hardlink %s\n", label, target.c_str());
        break;
      }
      case '2':
        if (Error e = writeSymlink(target, h->linkname)) {
          return error::Wrap(e, Sprintf("writeSymlink %s (0%o) failed", target.c_str(), mode));
        }
        links.Add(target);
        LOGF("info: %s - symlink %s\n", label, target.c_str());
        break;
      case '5':
        if (Error e = platform::MkdirAll(target, sysMode(mode))) {
          return error::Wrap(e, Sprintf("failed to create directory %s [0%o]", target.c_str(), mode));
        }
        LOGF("info: %s - mkdir %s\n", label, target.c_str());
        break;
      default:
        LOGF("debug: unknown header.Typeflag %d for %s\n", static_cast<int>(h->typeflag), target.c_str());
        break;
    }
  }
}

}  // namespace plaudin::archive
