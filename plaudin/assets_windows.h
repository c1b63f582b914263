// The embedded asset file system: read-only entries under slash paths that start with "/assets",
// served straight from the data that the executable carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.h"
#include "stream/stream.h"

namespace plaudin::assets {

// The directory flag of a mode, beside the permission bits.
inline constexpr uint32_t kDirFlag = 1u << 31;

struct AssetStat {
  std::string name;  // last path element
  uint64_t size = 0;  // 0 for a directory
  uint32_t mode = 0;  // 0666 for a file, kDirFlag | 0777 for a directory
  int64_t mtime = 0;  // seconds since 1970, recorded when the table was made
  bool dir = false;
};

// One entry of a table. The data is not owned; children are in the table's order.
struct Entry {
  std::string path;
  bool dir = false;
  const char* data = nullptr;
  size_t size = 0;
  int64_t mtime = 0;
  std::vector<std::string> children;
};

// What the build generates for each entry: plain data, so that the generated unit needs nothing
// but this header. `children` is the names joined by "/".
struct EmbeddedEntry {
  const char* path;
  bool dir;
  const char* begin;
  const char* end;
  int64_t mtime;
  const char* children;
};

class Table {
 public:
  Table() = default;
  explicit Table(std::vector<Entry> entries);
  Table(const EmbeddedEntry* entries, size_t count);
  // A table of files with owned copies of their bytes; the directories above them are made,
  // each directory's children in order of first mention.
  static Table FromFiles(const std::vector<std::pair<std::string, std::string>>& files, int64_t mtime = 0);

  // The entry at a cleaned path, or nullptr.
  const Entry* Find(std::string_view path) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::vector<std::shared_ptr<const std::string>> owned_;
};

// An open asset. Reading moves its position on; at the end of the data Read gives 0.
class Asset : public stream::Reader {
 public:
  explicit Asset(const Entry& entry) : entry_(&entry) {}
  error::Result<size_t> Read(char* buf, size_t n) override;
  AssetStat Stat() const;
  void Close() override { closed_ = true; }

 private:
  const Entry* entry_;
  size_t pos_ = 0;
  bool closed_ = false;
};

// Makes the table the one that Open serves; it must outlive its use. Start-up mounts the
// embedded table; tests mount their own. nullptr mounts an empty table.
void Mount(const Table* table);

// Cleans the slash path and opens its entry, at its first byte; "file does not exist" when the
// table holds no entry for it.
error::Result<std::unique_ptr<Asset>> Open(std::string_view path);

// Why ReadFile failed: the step, so that each caller words its own message, and the cause.
struct ReadError {
  enum Step { kOpen, kRead } step;
  error::Error cause;
};

// The whole data of the entry at a path, as Open finds it; a directory reads as empty.
error::Result<std::string, ReadError> ReadFile(std::string_view path);

}  // namespace plaudin::assets
