// The backup of a folder into a new ZIP file.
#include "plaudin/internal/archive/compress.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "ascii/ascii.h"
#include "filepath/filepath.h"
#include "log/log.h"
#include "platform/files.h"
#include "stream/stream.h"
#include "strfmt/strfmt.h"
#include "zip/zip.h"

namespace plaudin::archive {

using error::Error;
using error::Wrap;

namespace {

// Contents that are compressed already gain nothing from deflate.
constexpr std::array<std::string_view, 32> kStoredExtensions = {
    ".7z",   ".avi", ".br",  ".bz2", ".cab",  ".docx", ".gif",  ".gz",  ".jar", ".jpeg", ".jpg",
    ".lz",   ".lz4", ".lzma", ".m4v", ".mov", ".mp3",  ".mp4",  ".mpeg", ".mpg", ".png", ".pptx",
    ".rar",  ".sz",  ".tbz2", ".tgz", ".tsz", ".txz",  ".xlsx", ".xz",  ".zip", ".zipx",
};

zip::Method methodFor(std::string_view name) {
  size_t slash = name.rfind('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return zip::Method::kDeflate;
  std::string ext = ascii::Lower(last.substr(dot));
  bool stored = std::find(kStoredExtensions.begin(), kStoredExtensions.end(), ext) != kStoredExtensions.end();
  return stored ? zip::Method::kStore : zip::Method::kDeflate;
}

uint32_t unixMode(const platform::FileInfo& fi) {
  uint32_t type = 0;
  switch (fi.type) {
    case platform::FileType::kDirectory: type = zip::kModeDir; break;
    case platform::FileType::kRegular: type = zip::kModeRegular; break;
    case platform::FileType::kSymlink: type = zip::kModeSymlink; break;
    case platform::FileType::kOther: break;
  }
  return type | (fi.mode & 07777);
}

class FileOutput : public stream::Writer {
 public:
  explicit FileOutput(platform::File* f) : f_(f) {}
  Error Write(std::string_view data) override { return f_->Write(data); }

 private:
  platform::File* f_;
};

// Restores the working directory however the call ends; a failure to do so goes unreported.
class DirRestorer {
 public:
  explicit DirRestorer(std::string dir) : dir_(std::move(dir)) {}
  ~DirRestorer() { error::Ignore(platform::Chdir(dir_)); }
  DirRestorer(const DirRestorer&) = delete;
  DirRestorer& operator=(const DirRestorer&) = delete;

 private:
  std::string dir_;
};

class ArchiveWriter {
 public:
  ArchiveWriter(zip::Writer* zw, std::string destination, platform::FileId destinationId)
      : zw_(zw), destination_(std::move(destination)), destinationId_(destinationId) {}

  Error Walk(const std::string& source) {
    if (auto st = platform::Stat(source); !st) return Wrap(st.error(), source + ": stat");
    std::string base = filepath::Base(source);
    return Visit(source, base);
  }

 private:
  // By name first, case-blind where the file system is; then by identity, which also catches the
  // destination reached through another spelling or a link above it. A backup that read its own
  // growing file would never end.
  bool IsDestination(const std::string& path) const {
    if (platform::SameName(path, destination_)) return true;
    return destination_.size() < path.size() && filepath::IsSeparator(path[destination_.size()]) &&
           platform::SameName(std::string_view(path).substr(0, destination_.size()), destination_);
  }

  Error Visit(const std::string& path, const std::string& name) {
    auto info = platform::Lstat(path);
    if (!info) return Wrap(info.error(), "traversing " + path);
    if (IsDestination(path)) return {};
    std::vector<platform::DirEntry> children;
    if (info->IsDir()) {
      auto list = platform::ReadDir(path);
      if (!list) return Wrap(list.error(), "traversing " + path);
      children = std::move(*list);
    }
    platform::File f;
    // A FIFO or device would block or never end when opened; it is recorded without content.
    if (info->type != platform::FileType::kOther) {
      auto opened = platform::OpenFile(path, platform::kRead);
      if (!opened) return Wrap(opened.error(), path + ": opening");
      f = std::move(*opened);
    }
    if (info->IsRegular()) {
      auto id = f.Id();
      if (!id) return Wrap(id.error(), "traversing " + path);
      if (*id == destinationId_) return {};
    }
    Error added = Add(f, name, *info);
    error::Ignore(f.Close());  // read only
    if (added) return Wrap(added, path + ": writing");
    for (const platform::DirEntry& c : children) {
      if (Error e = Visit(filepath::Join(path, c.name), name + "/" + c.name)) return e;
    }
    return {};
  }

  Error Add(platform::File& f, const std::string& name, const platform::FileInfo& info) {
    zip::FileHeader h;
    h.name = info.IsDir() ? name + "/" : name;
    h.mtime = info.mtime;
    h.mode = unixMode(info);
    h.method = info.IsRegular() ? methodFor(name) : zip::Method::kStore;
    h.sizeHint = info.IsRegular() ? info.size : 0;
    if (Error e = zw_->CreateHeader(h)) return Wrap(e, h.name + ": making header");
    if (info.IsRegular()) {
      for (;;) {
        auto n = f.Read(buf_.data(), buf_.size());
        if (!n) return Wrap(n.error(), h.name + ": copying contents");
        if (*n == 0) break;
        if (Error e = zw_->Write(std::string_view(buf_.data(), *n))) return Wrap(e, h.name + ": copying contents");
      }
    }
    return {};
  }

  zip::Writer* zw_;
  std::string destination_;
  platform::FileId destinationId_;
  std::vector<char> buf_ = std::vector<char>(1 << 18);
};

// The entries into the open file, finished, put on the disk and closed on every way out.
Error writeEntries(platform::File& file, const std::vector<std::string>& sources, const std::string& partial,
                   const std::string& destination) {
  auto id = file.Id();
  if (!id) {
    error::Ignore(file.Close());
    return Wrap(id.error(), "creating " + partial);
  }
  FileOutput out(&file);
  zip::Writer zw(&out, 5);
  ArchiveWriter aw(&zw, partial, *id);

  Error walkErr;
  for (const std::string& source : sources) {
    if (Error e = aw.Walk(source)) {
      walkErr = Wrap(e, "walking " + source);
      break;
    }
  }
  Error finishErr = zw.Close();
  Error syncErr = walkErr || finishErr ? Error() : file.Sync();
  Error closeErr = file.Close();
  if (walkErr) return walkErr;
  if (finishErr) return Wrap(finishErr, "finishing " + destination);
  if (syncErr) return Wrap(syncErr, "finishing " + destination);
  if (closeErr) return Wrap(closeErr, "finishing " + destination);
  return {};
}

Error writeArchive(const std::vector<std::string>& sources, const std::string& destination) {
  if (!destination.ends_with(".zip")) {
    return Error::New(strfmt::Sprintf("format unrecognized by filename: %s", destination.c_str()));
  }
  if (platform::Lstat(destination)) {
    return Error::New(strfmt::Sprintf("file already exists: %s", destination.c_str()));
  }
  std::string folder = filepath::Dir(destination);
  if (Error e = platform::MkdirAll(folder, 0755)) {
    return Wrap(Wrap(e, folder + ": making directory"), "making folder for destination");
  }
  // Written under a name of its own and renamed once whole, so that an archive under the
  // destination's name is never a truncated one, whenever the run ends.
  const std::string partial = destination + std::string(kPartialSuffix);
  auto created = platform::OpenFile(partial, platform::kWrite | platform::kCreate | platform::kExclusive, 0644);
  if (!created) {
    return Wrap(created.error(), "creating " + partial);
  }
  platform::File file = std::move(*created);
  Error err = writeEntries(file, sources, partial, destination);
  if (!err) {
    if (Error e = platform::Rename(partial, destination)) err = Wrap(e, "finishing " + destination);
  }
  if (err) error::Ignore(platform::Remove(partial));
  return err;
}

}  // namespace

Error Compress(const std::string& source, const std::string& destination, const CompressOptions& options) {
  auto wd = platform::Getwd();
  if (!wd) return Wrap(wd.error(), "failed to get the current directory");
  DirRestorer restore(*wd);

  auto absSource = platform::Abs(source);
  if (!absSource) return Wrap(absSource.error(), "failed to get the current directory");
  auto absDest = platform::Abs(destination);
  if (!absDest) return Wrap(absDest.error(), "failed to get the current directory");

  if (Error e = platform::Chdir(*absSource)) return Wrap(e, "failed to change directory " + *absSource);
  auto entries = platform::ReadDir(*absSource);
  if (!entries) return Wrap(entries.error(), "failed to read " + *absSource);

  std::vector<std::string> sources;
  std::vector<std::string> excludes;
  for (const std::string& x : options.Excludes) excludes.push_back(filepath::Clean(x));
  for (const platform::DirEntry& e : *entries) {
    // Windows spells var as Var or VAR alike; each must stay out.
    auto same = [&e](const std::string& x) { return platform::SameName(e.name, x); };
    if (std::any_of(excludes.begin(), excludes.end(), same)) continue;
    sources.push_back(filepath::Join(*absSource, e.name));
  }
  LOGF("info: Compressing %d files into %s", static_cast<int>(sources.size()), absDest->c_str());
  return writeArchive(sources, *absDest);
}

}  // namespace plaudin::archive
