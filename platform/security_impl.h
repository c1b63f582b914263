// The system's own calls behind the seams of security.h, one set per platform source.
#pragma once

#include <string>

#include "platform/security.h"

namespace platform::impl {

error::Error SetAccessList(const std::string& path, const std::string& sddl, bool protect);
error::Error CreateFolder(const std::string& path, const std::string& sddl);
error::Result<Distrust> JudgePath(const std::string& path, TrustUse use);

}  // namespace platform::impl
