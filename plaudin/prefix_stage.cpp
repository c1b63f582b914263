#include "plaudin/plaudin.h"

namespace plaudin {

void Plaudin::displayPrefix() {
  Println("");
  Printf("  zendrel will be installed in '%s'\n", prefix_.c_str());
  Println("");
}

}  // namespace plaudin
