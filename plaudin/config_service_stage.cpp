// The stages that hand the installed product its connection settings and its service. Neither
// can end the run: a failure is logged, the user is asked to do the step by hand, and the
// installation goes on.
#include <algorithm>

#include "log/log.h"
#include "plaudin/internal/zendrel/zendrel.h"
#include "plaudin/plaudin.h"

namespace plaudin {

void Plaudin::applyConfig() {
  const zendrel::Zendrel z{prefix_};
  const Config& c = *config_;
  struct Row {
    const char* key;
    const std::string& value;
    const char* line;
  };
  const Row rows[] = {
      {zendrel::kKeyToken, c.Token, "  Applying 'connect.token' ...... [1/4]"},
      {zendrel::kKeyHost, c.Host, "  Applying 'connect.host' ....... [2/4]"},
      {zendrel::kKeyPort, c.Port, "  Applying 'connect.port' ....... [3/4]"},
      {zendrel::kKeyProtocol, c.Protocol, "  Applying 'connect.protocol' ... [4/4]"},
  };

  Println();
  for (const Row& row : rows) {
    Println(row.line);
    // Empty means neither given nor read back: writing it would wipe what the product holds.
    if (row.value.empty()) {
      LOGF("info: Kept '%s' as the product holds it: no value was given or read\n", row.key);
      continue;
    }
    if (std::find(unread_.begin(), unread_.end(), row.key) != unread_.end()) {
      LOGF("info: Kept '%s' as the product holds it: it could not be read, its default is not written\n", row.key);
      // The console showed the default: it must not look applied.
      Printf("  Kept '%s' as zendrel holds it: it could not be read.\n", row.key);
      continue;
    }
    error::Error err = z.SetConfig(row.key, row.value);
    if (!err) continue;
    const std::string shown =
        std::string_view(row.key) == zendrel::kKeyToken ? zendrel::Mask(row.value) : row.value;
    LOGF("info: Failed to apply '%s' to '%s': %s\n", shown.c_str(), row.key, err.Text().c_str());
    Printf("  Failed to apply '%s' to '%s'. Please apply it manually.\n", shown.c_str(), row.key);
  }
  Println();
}

void Plaudin::installService() {
  const zendrel::Zendrel z{prefix_};
  Println();
  Println("  Registering zendrel service/daemon ...");
  if (error::Error err = z.InstallService()) {
    LOGF("info: Failed to install zendrel service/daemon: %s\n", err.Text().c_str());
    Println("  Failed to install zendrel service/daemon. Please install it manually.");
  }
  Println();
}

}  // namespace plaudin
