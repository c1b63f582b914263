#include <sys/stat.h>

#include <cstdlib>

#include "platform/files.h"
#include "support/files.h"

namespace testsupport {

using platform::SysError;

error::Error Chmod(const std::string& path, uint32_t mode) {
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) return SysError("chmod", path);
  return {};
}

error::Result<std::string> MakeTempDir(const std::string& pattern) {
  const char* tmp = std::getenv("TMPDIR");
  std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + pattern + "XXXXXX";
  if (::mkdtemp(t.data()) == nullptr) return error::Fail(SysError("mkdtemp", t));
  return t;
}

}  // namespace testsupport
