#include "platform/args.h"

namespace platform {

std::vector<std::string> Args(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace platform
