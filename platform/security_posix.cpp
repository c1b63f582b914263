#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files.h"
#include "platform/security_impl.h"
#include "strfmt/strfmt.h"

namespace platform {

namespace {

std::string userName(uid_t uid) {
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
    return strfmt::Sprintf("user %s (uid %u)", pw.pw_name, static_cast<unsigned>(uid));
  }
  return strfmt::Sprintf("uid %u", static_cast<unsigned>(uid));
}

std::string groupName(gid_t gid) {
  std::vector<char> buf(16384);
  struct group gr;
  struct group* found = nullptr;
  if (getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
    return strfmt::Sprintf("group %s (gid %u)", gr.gr_name, static_cast<unsigned>(gid));
  }
  return strfmt::Sprintf("gid %u", static_cast<unsigned>(gid));
}

// POSIX has no right to change a list: whoever may write a folder may replace what lies in it,
// so both uses take one rule. The sticky bit keeps others' entries in a folder their own.
Distrust judgeStat(const struct stat& st) {
  const bool trusted = st.st_uid == 0 || st.st_uid == geteuid();
  if (!trusted) return {userName(st.st_uid), "ownership"};
  if (S_ISLNK(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) return {};
  const std::string mode = strfmt::Sprintf("write (mode 0%o)", static_cast<unsigned>(st.st_mode & 07777));
  if (st.st_mode & S_IWOTH) return {"every other user", mode};
  if (st.st_mode & S_IWGRP) return {groupName(st.st_gid), mode};
  return {};
}

}  // namespace

error::Error impl::SetAccessList(const std::string&, const std::string&, bool) { return {}; }

error::Error impl::CreateFolder(const std::string& path, const std::string&) {
  if (::mkdir(path.c_str(), 0755) != 0) return SysError("mkdir", path);
  return {};
}

error::Result<Distrust> impl::JudgePath(const std::string& path, TrustUse) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return error::Fail(SysError("lstat", path));
  Distrust d = judgeStat(st);
  if (!d.safe() || !S_ISLNK(st.st_mode)) return d;
  if (::stat(path.c_str(), &st) != 0) return error::Fail(SysError("stat", path));
  return judgeStat(st);
}

}  // namespace platform
