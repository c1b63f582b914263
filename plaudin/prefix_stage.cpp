// The prefix stages: the installation directory shown in batch mode, or asked and confirmed.
#include <string>

#include "log/log.h"
#include "plaudin/errors.h"
#include "plaudin/internal/fsutil/fsutil.h"
#include "plaudin/internal/prompt/prompt.h"
#include "plaudin/plaudin.h"
#include "plaudin/validator.h"

namespace plaudin {

void Plaudin::displayPrefix() {
  Println("");
  Printf("  zendrel will be installed in '%s'\n", prefix_.c_str());
  Println("");
}

error::Error Plaudin::confirmPrefix() {
  const prompt::Options opts{reader_, errorWriter_};
  // The answer as the run will use it; what it resolves to is judged as well, since a relative
  // answer can name a root or a system folder.
  auto resolve = [](const std::string& answer) { return absolutePrefix(fsutil::Expand(answer)); };
  auto validate = [&resolve](const std::string& answer) {
    if (auto err = validatePrefix(answer)) return err;
    return validatePrefix(resolve(answer));
  };
  std::string path;
  for (;;) {
    error::Ignore(prompt::StandardOutput().Write("\n"));
    auto answer = prompt::Ask("  Prefix (zendrel installation directory): ", prefix_, validate, opts);
    if (!answer) return InterruptError(answer.error());
    path = resolve(*answer);
    if (!fsutil::Exists(path)) break;
    auto overwrite = prompt::Confirm(
        "  | Warning: The given path already exists. Do you want to overwrite? [y/N]: ", false, opts);
    if (!overwrite) return InterruptError(overwrite.error());
    if (*overwrite) break;
  }
  LOGF("debug: Prefix: %s", path.c_str());
  prefix_ = path;
  Println("");
  return {};
}

}  // namespace plaudin
