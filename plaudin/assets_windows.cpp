#include "plaudin/assets_windows.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "filepath/filepath.h"

namespace plaudin::assets {

namespace {

const Table kEmpty;
const Table* g_table = &kEmpty;

std::vector<std::string> splitChildren(const char* s) {
  std::vector<std::string> out;
  std::string_view rest = s ? s : "";
  while (!rest.empty()) {
    size_t i = rest.find('/');
    out.emplace_back(rest.substr(0, i));
    if (i == std::string_view::npos) break;
    rest.remove_prefix(i + 1);
  }
  return out;
}

}  // namespace

Table::Table(std::vector<Entry> entries) : entries_(std::move(entries)) {
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
}

Table::Table(const EmbeddedEntry* entries, size_t count) {
  std::vector<Entry> v;
  v.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const EmbeddedEntry& e = entries[i];
    v.push_back(Entry{e.path, e.dir, e.begin, e.dir ? 0 : static_cast<size_t>(e.end - e.begin), e.mtime,
                      splitChildren(e.children)});
  }
  *this = Table(std::move(v));
}

Table Table::FromFiles(const std::vector<std::pair<std::string, std::string>>& files, int64_t mtime) {
  std::vector<Entry> v;
  std::map<std::string, size_t> dirs;  // path -> index in v
  std::vector<std::shared_ptr<const std::string>> owned;
  auto dir = [&](const std::string& path) -> Entry& {
    auto it = dirs.find(path);
    if (it == dirs.end()) {
      it = dirs.emplace(path, v.size()).first;
      v.push_back(Entry{path, true, nullptr, 0, mtime, {}});
    }
    return v[it->second];
  };
  dir("/");
  for (const auto& [path, bytes] : files) {
    std::string p = filepath::posix::Clean("/" + path);
    // Every element from the root down is a child of the one above, named once.
    std::string parent = "/";
    size_t start = 1;
    while (start <= p.size()) {
      size_t slash = p.find('/', start);
      std::string name = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      std::string child = (parent == "/" ? "" : parent) + "/" + name;
      auto& kids = dir(parent).children;
      if (std::find(kids.begin(), kids.end(), name) == kids.end()) kids.push_back(name);
      if (slash == std::string::npos) break;
      dir(child);
      parent = child;
      start = slash + 1;
    }
    auto data = std::make_shared<const std::string>(bytes);
    owned.push_back(data);
    v.push_back(Entry{p, false, data->data(), data->size(), mtime, {}});
  }
  Table t(std::move(v));
  t.owned_ = std::move(owned);
  return t;
}

const Entry* Table::Find(std::string_view path) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const Entry& e, std::string_view p) { return e.path < p; });
  return it != entries_.end() && it->path == path ? &*it : nullptr;
}

error::Result<size_t> Asset::Read(char* buf, size_t n) {
  if (closed_) return error::Fail(error::Error::New("file already closed"));
  if (entry_->dir || pos_ >= entry_->size) return 0;
  size_t k = std::min(n, entry_->size - pos_);
  std::memcpy(buf, entry_->data + pos_, k);
  pos_ += k;
  return k;
}

AssetStat Asset::Stat() const {
  const std::string& p = entry_->path;
  AssetStat st;
  st.name = p == "/" ? p : p.substr(p.rfind('/') + 1);
  st.size = entry_->dir ? 0 : entry_->size;
  st.mode = entry_->dir ? (kDirFlag | 0777) : 0666;
  st.mtime = entry_->mtime;
  st.dir = entry_->dir;
  return st;
}

void Mount(const Table* table) { g_table = table ? table : &kEmpty; }

error::Result<std::unique_ptr<Asset>> Open(std::string_view path) {
  const Entry* e = g_table->Find(filepath::posix::Clean(path));
  if (!e) return error::Fail(error::Error::New("file does not exist"));
  return std::make_unique<Asset>(*e);
}

error::Result<std::string, ReadError> ReadFile(std::string_view path) {
  auto asset = Open(path);
  if (!asset) return std::unexpected(ReadError{ReadError::kOpen, asset.error()});
  std::string data;
  char buf[16384];
  for (;;) {
    auto n = (*asset)->Read(buf, sizeof buf);
    if (!n) {
      (*asset)->Close();
      return std::unexpected(ReadError{ReadError::kRead, n.error()});
    }
    if (*n == 0) break;
    data.append(buf, *n);
  }
  (*asset)->Close();
  return data;
}

}  // namespace plaudin::assets
