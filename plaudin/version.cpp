#include "plaudin/version.h"

namespace plaudin {

const char* InstallerVersion() { return ZENDREL_INSTALLER_VERSION; }

}  // namespace plaudin
