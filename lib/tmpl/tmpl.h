// Text templates: literal text with fields such as {{.Prefix}} (blanks inside the braces are
// allowed). A template is parsed once and executed many times; execution writes its pieces to
// the writer one after the other and stops at the first write that fails.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "stream/stream.h"

namespace tmpl {

// The values of the fields, by name, as the text that stands in for them.
using Fields = std::map<std::string, std::string, std::less<>>;

class Template {
 public:
  // Parse failures read "template: NAME:LINE: reason".
  static error::Result<Template> Parse(std::string name, std::string_view text);

  // A field that the data lacks fails with "template: NAME:LINE: no field X" before anything of
  // that piece is written; a failed write is returned as the writer gave it.
  error::Error Execute(stream::Writer& w, const Fields& data) const;

  const std::string& Name() const { return name_; }

 private:
  struct Piece {
    bool field = false;
    std::string text;  // the literal text, or the field's name
    int line = 0;
  };
  std::string name_;
  std::vector<Piece> pieces_;
};

}  // namespace tmpl
