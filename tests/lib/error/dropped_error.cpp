// Must not compile: each call drops a failure unread.
#include "error/error.h"

error::Error fails();
error::Result<int> failsToo();

void dropsBoth() {
  fails();
  failsToo();
}
