#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

error::Result<uint64_t> OpenInheritable(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return error::Fail(SysError("open", path));
  return static_cast<uint64_t>(fd);
}

void CloseInheritable(uint64_t number) { ::close(static_cast<int>(number)); }

}  // namespace testsupport
