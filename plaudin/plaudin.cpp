#include "plaudin/plaudin.h"

#include <cstdarg>

namespace plaudin {

void Plaudin::Print(std::string_view text) {
  if (writer_) writer_->Write(text);
}

void Plaudin::Println(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  Print(line);
}

void Plaudin::Printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = strfmt::Vsprintf(fmt, ap);
  va_end(ap);
  Print(s);
}

}  // namespace plaudin
