#include "platform/known_folders.h"

namespace platform {

std::vector<SystemFolder> SystemFolders() { return SystemFoldersFromEnvironment(); }

}  // namespace platform
