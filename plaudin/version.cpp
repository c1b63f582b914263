#include "plaudin/version.h"

// Generated at every build from the checkout's description.
#include "zendrel_version.h"

namespace plaudin {

const char* installerVersion() { return ZENDREL_INSTALLER_VERSION; }

}  // namespace plaudin
