#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <vector>

#include "platform/files.h"
#include "platform/security_impl.h"

namespace platform {

error::Error impl::SetAccessList(const std::string&, const std::string&, bool) { return {}; }

error::Result<FileOwner> impl::Owner(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return error::Fail(SysError("stat", path));
  FileOwner o;
  o.id = std::to_string(st.st_uid);
  o.name = o.id;
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (getpwuid_r(st.st_uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr) o.name = pw.pw_name;
  return o;
}

const char* const kTrustedOwners = "root or the user running the installer";

bool IsTrustedOwner(const FileOwner& owner) {
  uid_t uid = 0;
  const char* end = owner.id.data() + owner.id.size();
  auto [p, ec] = std::from_chars(owner.id.data(), end, uid);
  if (owner.id.empty() || ec != std::errc() || p != end) return false;
  return uid == 0 || uid == geteuid();
}

}  // namespace platform
