#pragma once

namespace plaudin {

// The installer's own version, fixed when it is built ("0.1.0-3-gabc1234-dirty").
const char* installerVersion();

}  // namespace plaudin
