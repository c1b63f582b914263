/*
 * Cuts a template into literal pieces and field names, then writes them out with each name
 * replaced by its value. Parse checks the syntax of all actions, which leaves Execute only missing
 * fields and failed writes to report. Each piece keeps its line number from parsing so that
 * Execute can name it in an error.
 */
#include "tmpl/tmpl.h"

#include "strfmt/strfmt.h"

namespace tmpl {

namespace {

bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int countLines(std::string_view s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

}  // namespace

error::Result<Template> Template::Parse(std::string name, std::string_view text) {
  Template t;
  t.name_ = std::move(name);
  auto fail = [&](int line, const std::string& reason) {
    return error::Fail(error::Error::New(strfmt::Sprintf("template: %s:%d: %s", t.name_.c_str(), line, reason.c_str())));
  };
  int line = 1;
  size_t pos = 0;
  while (pos < text.size()) {
    // Without a further "{{" the rest of the text becomes one literal piece and the loop ends. A
    // "}}" outside an action is plain text.
    size_t open = text.find("{{", pos);
    if (open == std::string_view::npos) open = text.size();
    if (open > pos) {
      std::string_view lit = text.substr(pos, open - pos);
      t.pieces_.push_back({false, std::string(lit), line});
      line += countLines(lit);
    }
    if (open == text.size()) break;
    size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) return fail(line, "unclosed action");
    std::string_view action = text.substr(open + 2, close - open - 2);
    size_t b = 0, e = action.size();
    while (b < e && isBlank(action[b])) ++b;
    while (e > b && isBlank(action[e - 1])) --e;
    std::string_view body = action.substr(b, e - b);
    if (body.empty()) return fail(line, "missing value for command");
    // Only a dot and one identifier are accepted: "{{ .Prefix }}" stores "Prefix", while "." and
    // ".a.b" are refused.
    bool ok = body.size() > 1 && body[0] == '.' && isIdentStart(body[1]);
    for (size_t i = 2; ok && i < body.size(); ++i) ok = isIdentChar(body[i]);
    if (!ok) return fail(line, strfmt::Sprintf("unexpected \"%.*s\" in action", static_cast<int>(body.size()), body.data()));
    t.pieces_.push_back({true, std::string(body.substr(1)), line});
    // Counts newlines inside the braces too, after the piece has taken the line of its "{{".
    line += countLines(action);
    pos = close + 2;
  }
  return t;
}

error::Error Template::Execute(stream::Writer& w, const Fields& data) const {
  for (const Piece& p : pieces_) {
    if (!p.field) {
      if (auto err = w.Write(p.text)) return err;
      continue;
    }
    auto it = data.find(p.text);
    // The pieces before this one have already gone to the writer.
    if (it == data.end()) {
      return error::Error::New(strfmt::Sprintf("template: %s:%d: no field %s", name_.c_str(), p.line, p.text.c_str()));
    }
    if (auto err = w.Write(it->second)) return err;
  }
  return {};
}

}  // namespace tmpl
