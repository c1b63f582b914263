// The installer's error kinds. The entry tells them apart by kind(); none of them is a wrapping,
// so stripping a failure's wrappings stops at them.
#pragma once

#include <string>

#include "error/error.h"

namespace plaudin {

enum ErrorKind : error::Kind {
  kCriticalError = 1,
  kInterruptError = 2,
  kValidationError = 3,
  kNpcapNotFoundError = 4,
  kBackupFailedError = 5,
};

// Each shows its cause's full text; Cause() gives the cause back.
error::Error CriticalError(error::Error err);
error::Error InterruptError(error::Error err);
error::Error ValidationError(error::Error err);
// Shows "failed to detect Npcap with WinPcap compatible mode"; Detail() is the path looked at.
error::Error NpcapNotFoundError(std::string path);
// Shows the cause's full text; Detail() is the prefix whose backup failed.
error::Error BackupFailedError(error::Error err, std::string path);

}  // namespace plaudin
