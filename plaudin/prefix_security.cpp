#include "plaudin/prefix_security.h"

#include <vector>

#include "filepath/filepath.h"
#include "platform/files.h"
#include "platform/security.h"
#include "plaudin/internal/fsutil/fsutil.h"
#include "plaudin/internal/zendrel/zendrel.h"
#include "strfmt/strfmt.h"

namespace plaudin {

using error::Error;
using strfmt::Sprintf;

namespace {

// The folders above the path, the volume root first.
std::vector<std::string> parentsOf(const std::string& path) {
  std::vector<std::string> out;
  for (std::string p = filepath::Clean(path);;) {
    std::string parent = filepath::Dir(p);
    if (parent == p || parent == ".") break;
    out.insert(out.begin(), parent);
    p = parent;
  }
  return out;
}

Error judgeParent(const std::string& folder, const char* advice) {
  auto verdict = platform::JudgePath(folder, platform::TrustUse::kParent);
  if (!verdict) {
    return Error::New(Sprintf("the access list of %s cannot be read (%s), so nothing is installed below it",
                              folder.c_str(), verdict.error().Text().c_str()));
  }
  if (verdict->safe()) return {};
  return Error::New(Sprintf("%s, %s", verdict->Text(folder).c_str(), advice));
}

}  // namespace

Error protectFolder(const std::string& path, const char* sddl) {
  return error::Wrap(platform::SetAccessList(path, sddl, true), Sprintf("failed to protect %s", path.c_str()));
}

Error judgeAbove(const std::string& prefix) {
  // Whoever may rename a folder above the prefix, or change its list, can swap the prefix for a
  // folder of their own after every check.
  for (const std::string& folder : parentsOf(prefix)) {
    if (!platform::Lstat(folder)) continue;
    if (Error e = judgeParent(folder,
                              "so nothing is installed below it: choose a folder whose parents only "
                              "administrators can change (the default one does), or remove that right")) {
      return e;
    }
  }
  if (!platform::Lstat(prefix)) return {};
  // The rights to add entries that an older installation inherited from its parent go with the
  // list that securePrefix sets; an owner or a right to the folder itself would outlive it.
  const std::string advice = Sprintf(
      "so nothing is run from %s or installed into it: remove that folder, or take "
      "ownership of it and remove that right, then retry",
      prefix.c_str());
  return judgeParent(prefix, advice.c_str());
}

Error securePrefix(const std::string& prefix) {
  if (Error e = judgeAbove(prefix)) return e;
  if (!platform::Lstat(prefix)) return {};
  auto folder = platform::Stat(prefix);
  if (!folder || !folder->IsDir()) return {};
  if (Error e = protectFolder(prefix, kPrefixAccessList)) return e;
  if (Error e = zendrel::Zendrel{prefix}.CheckTree()) return e;
  // The rest of the prefix is written to (the token, the backup, the archives, the uninstaller):
  // what a user made there while an older installation was open stays theirs after the list is
  // set, and a link of theirs leads those writes wherever they choose.
  auto entries = platform::ReadDir(prefix);
  if (!entries) return entries.error();
  for (const platform::DirEntry& e : *entries) {
    if (e.name == "Scripts" || e.name == "env") continue;
    if (Error err = zendrel::CheckTreeAt(filepath::Join(prefix, e.name), prefix)) return err;
  }
  return {};
}

Error createPrefix(const std::string& prefix) {
  // A folder on the way that appeared since the run's first check (while its settings were
  // confirmed, say) is someone else's until it passes.
  if (Error e = judgeAbove(prefix)) return e;
  // Outermost first, each in a folder that is closed already.
  std::vector<std::string> missing;
  for (std::string p = filepath::Clean(prefix); !fsutil::Exists(p);) {
    missing.insert(missing.begin(), p);
    std::string parent = filepath::Dir(p);
    if (parent == p) break;
    p = parent;
  }
  for (const std::string& p : missing) {
    if (Error e = platform::CreateFolder(p, kPrefixAccessList)) {
      return error::Wrap(e, Sprintf("failed to create %s", prefix.c_str()));
    }
  }
  // A path that stands there as something else fails here as it always did.
  if (Error e = platform::MkdirAll(prefix, 0755)) return error::Wrap(e, Sprintf("failed to create %s", prefix.c_str()));
  return {};
}

Error closePrivateFolder(const std::string& path) {
  if (!platform::Lstat(path)) {
    if (Error e = platform::CreateFolder(path, kPrivateAccessList)) {
      return error::Wrap(e, Sprintf("failed to create %s", path.c_str()));
    }
    return {};
  }
  return protectFolder(path, kPrivateAccessList);
}

Error closePrivateFolders(const std::string& prefix) {
  for (const char* name : kPrivateFolders) {
    if (Error e = closePrivateFolder(filepath::Join(prefix, name))) return e;
  }
  return {};
}

}  // namespace plaudin
