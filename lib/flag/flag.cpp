/*
 * Parses a command line against flags registered beforehand. Bool and String hand out pointers
 * into the records that Parse fills, so a program registers its flags, parses, and then reads the
 * values through those pointers. Parse clears the message and the remaining arguments of an
 * earlier run, but not the flags' values. On failure the line to show is kept in the set.
 */
#include "flag/flag.h"

#include <algorithm>

#include "strfmt/strfmt.h"
#include "unicode/unicode.h"

namespace flag {

bool* FlagSet::Bool(std::string name, std::string usage) {
  auto f = std::make_unique<Flag>();
  f->name = std::move(name);
  f->usage = std::move(usage);
  f->isBool = true;
  flags_.push_back(std::move(f));
  // The flag is a heap object of its own, so this pointer stays valid when flags_ grows and moves
  // its elements.
  return &flags_.back()->boolValue;
}

std::string* FlagSet::String(std::string name, std::string usage) {
  auto f = std::make_unique<Flag>();
  f->name = std::move(name);
  f->usage = std::move(usage);
  flags_.push_back(std::move(f));
  return &flags_.back()->textValue;
}

// The first match wins: if a name is registered twice, the second flag keeps its default.
FlagSet::Flag* FlagSet::Find(std::string_view name) {
  for (auto& f : flags_) {
    if (f->name == name) return f.get();
  }
  return nullptr;
}

// A value that merely begins with a dash, such as "-5", passes as a value unless a flag has that
// name.
bool FlagSet::isFlagName(std::string_view s) {
  if (!s.starts_with('-')) return false;
  s.remove_prefix(s.starts_with("--") ? 2 : 1);
  // "-prefix=C:\x" is that flag too, with its value.
  s = s.substr(0, s.find('='));
  return !s.empty() && Find(s) != nullptr;
}

Outcome FlagSet::Fail(std::string message) {
  message_ = std::move(message);
  return Outcome::kError;
}

// Writes *out only on success. Parse passes the flag's own field, so a bad value leaves the switch
// as it was.
bool ParseBool(std::string_view s, bool* out) {
  static constexpr std::string_view kOn[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view kOff[] = {"0", "f", "F", "FALSE", "false", "False"};
  if (std::find(std::begin(kOn), std::end(kOn), s) != std::end(kOn)) {
    *out = true;
    return true;
  }
  if (std::find(std::begin(kOff), std::end(kOff), s) != std::end(kOff)) {
    *out = false;
    return true;
  }
  return false;
}

// Values are stored as the flags are met, so those in front of a failing flag remain set.
Outcome FlagSet::Parse(const std::vector<std::string>& args) {
  message_.clear();
  rest_.clear();
  size_t i = 0;
  while (i < args.size()) {
    const std::string& s = args[i];
    // An empty argument or a lone "-" ends the flags. The "-" stays as the first remaining
    // argument, unless arguments are refused.
    if (s.size() < 2 || s[0] != '-') {
      if (refuseArguments_ && s == "-") ++i;
      break;
    }
    size_t dashes = 1;
    if (s[1] == '-') {
      dashes = 2;
      if (s.size() == 2) {
        ++i;
        break;
      }
    }
    std::string name = s.substr(dashes);
    // Refuses "---x" and "-=x". From here on the name has at least one character, so the search
    // for "=" can start at index 1.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Fail(strfmt::Sprintf("bad flag syntax: %s", s.c_str()));
    }
    // Steps past the flag now, so that args[i] is the candidate for its value below.
    ++i;
    bool hasValue = false;
    std::string value;
    // The first "=" splits, and later ones belong to the value: "-a=b=c" sets a to "b=c".
    size_t eq = name.find('=', 1);
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    Flag* f = Find(name);
    if (!f) {
      // Reached only if no flag of that name is defined, so a program's own "-h" takes precedence.
      if (name == "help" || name == "h") return Outcome::kHelp;
      return Fail(strfmt::Sprintf("flag provided but not defined: -%s", name.c_str()));
    }
    // A switch never takes the next argument: "-v false" turns v on, and "false" ends the flags.
    if (f->isBool) {
      if (!hasValue) {
        f->boolValue = true;
      } else if (!ParseBool(value, &f->boolValue)) {
        std::string q = Quote(value);
        std::string cause = "parsing " + q + ": invalid syntax";
        return Fail(strfmt::Sprintf("invalid boolean value %s for -%s: %s", q.c_str(), name.c_str(),
                                    cause.c_str()));
      }
      continue;
    }
    // "-name=" counts as having a value, the empty text, and so skips the checks below.
    if (!hasValue) {
      if (i >= args.size()) {
        return Fail(strfmt::Sprintf("flag needs an argument: -%s", name.c_str()));
      }
      value = args[i++];
      // An empty value in a deployment line makes the next flag the value: refuse it rather
      // than take the flag's name as, say, the folder to install into.
      if (isFlagName(value)) return Fail(strfmt::Sprintf("flag needs an argument: -%s", name.c_str()));
    }
    // The last of several uses of a flag wins.
    f->textValue = value;
  }
  if (refuseArguments_ && i < args.size()) {
    return Fail(strfmt::Sprintf("unexpected argument after the flags: %s", args[i].c_str()));
  }
  // Filled only on success; after a failure or a help request Rest() is empty.
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return Outcome::kOk;
}

std::string FlagSet::Usage(std::string_view program) const {
  std::vector<const Flag*> sorted;
  for (const auto& f : flags_) sorted.push_back(f.get());
  std::sort(sorted.begin(), sorted.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string out = "Usage of ";
  out += program;
  out += ":\n";
  for (const Flag* f : sorted) {
    out += "  -";
    out += f->name;
    if (!f->isBool) out += " string";
    out += "\n    \t";
    out += f->usage;
    out += '\n';
  }
  return out;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  while (!s.empty()) {
    size_t n;
    char32_t r = unicode::Decode(s, &n);
    // A genuine U+FFFD takes three bytes in UTF-8, so a length of 1 marks a byte that couldn't be
    // decoded.
    if (r == unicode::kReplacement && n == 1) {
      out += strfmt::Sprintf("\\x%02x", static_cast<unsigned char>(s[0]));
    } else if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (unicode::IsPrint(r)) {
      out.append(s.substr(0, n));
    } else {
      switch (r) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (r < 0x20 || r == 0x7F) {
            out += strfmt::Sprintf("\\x%02x", static_cast<unsigned>(r));
          } else if (r < 0x10000) {
            out += strfmt::Sprintf("\\u%04x", static_cast<unsigned>(r));
          } else {
            out += strfmt::Sprintf("\\U%08x", static_cast<unsigned>(r));
          }
      }
    }
    s.remove_prefix(n);
  }
  out += '"';
  return out;
}

}  // namespace flag
