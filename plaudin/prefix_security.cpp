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

Error protectFolder(const std::string& path, const char* sddl) {
  return error::Wrap(platform::SetAccessList(path, sddl, true), Sprintf("failed to protect %s", path.c_str()));
}

Error createPrefix(const std::string& prefix) {
  // Outermost first, so that each folder inherits from one that has its list already.
  std::vector<std::string> missing;
  const std::string top = filepath::Clean(prefix);
  for (std::string p = top; !fsutil::Exists(p);) {
    missing.insert(missing.begin(), p);
    std::string parent = filepath::Dir(p);
    if (parent == p) break;
    p = parent;
  }
  for (const std::string& p : missing) {
    if (p == top) break;
    if (Error e = platform::MkdirAll(p, 0755)) return error::Wrap(e, Sprintf("failed to create %s", prefix.c_str()));
    if (Error e = protectFolder(p, kPrefixAccessList)) return e;
  }
  if (Error e = platform::MkdirAll(prefix, 0755)) return error::Wrap(e, Sprintf("failed to create %s", prefix.c_str()));
  return protectFolder(prefix, kPrefixAccessList);
}

Error protectPrivateFolders(const std::string& prefix) {
  for (const char* name : kPrivateFolders) {
    // Made here when the archives bring none: the product creates it later with the prefix's
    // readable list otherwise.
    const std::string path = filepath::Join(prefix, name);
    if (Error e = platform::MkdirAll(path, 0755)) return error::Wrap(e, Sprintf("failed to create %s", path.c_str()));
    if (Error e = protectFolder(path, kPrivateAccessList)) return e;
  }
  return {};
}

Error checkOwners(const std::string& prefix) {
  const zendrel::Zendrel product{prefix};
  if (!product.Exists()) return {};
  const std::string scripts = filepath::Dir(product.Path());
  for (const std::string& path : {prefix, scripts, product.Path()}) {
    auto owner = platform::Owner(path);
    if (!owner) {
      return Error::New(Sprintf("the owner of %s cannot be read (%s), so nothing is run from %s; remove that "
                                "folder or take ownership of it, then retry",
                                path.c_str(), owner.error().Text().c_str(), prefix.c_str()));
    }
    if (!platform::IsTrustedOwner(*owner)) {
      return Error::New(Sprintf("%s is owned by %s, not by %s, so nothing is run from %s; remove that folder "
                                "or take ownership of it, then retry",
                                path.c_str(), owner->name.c_str(), platform::kTrustedOwners, prefix.c_str()));
    }
  }
  return {};
}

}  // namespace plaudin
