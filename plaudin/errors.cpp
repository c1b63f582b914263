#include "plaudin/errors.h"

namespace plaudin {

using error::Error;

Error CriticalError(Error err) { return Error::Kinded(kCriticalError, err.Text(), err); }
Error InterruptError(Error err) { return Error::Kinded(kInterruptError, err.Text(), err); }
Error ValidationError(Error err) { return Error::Kinded(kValidationError, err.Text(), err); }

Error NpcapNotFoundError(std::string path) {
  return Error::Kinded(kNpcapNotFoundError, "failed to detect Npcap with WinPcap compatible mode", {},
                       std::move(path));
}

Error BackupFailedError(Error err, std::string path) {
  return Error::Kinded(kBackupFailedError, err.Text(), err, std::move(path));
}

}  // namespace plaudin
