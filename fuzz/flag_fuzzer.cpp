// The installer's flag set over fuzzed command lines: the input is the arguments, each ended by
// a NUL byte, as no argument of a real command line can hold one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "flag/flag.h"
#include "unicode/unicode.h"
#include "plaudin/entry.h"

namespace {

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_flag: %s: %s\n", what, detail.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string cur;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(data[i]));
    }
  }
  if (!cur.empty()) args.push_back(std::move(cur));

  flag::FlagSet fs;
  plaudin::Flags f = plaudin::defineFlags(fs);
  const flag::Outcome out = fs.Parse(args);
  if (out == flag::Outcome::kError && fs.Message().empty()) fail("an error without its message", "");
  if (out != flag::Outcome::kError && !fs.Message().empty()) fail("a message without an error", fs.Message());
  if (out == flag::Outcome::kOk) {
    const auto& rest = fs.Rest();
    if (rest.size() > args.size()) fail("more arguments left than given", "");
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] != args[args.size() - rest.size() + i]) fail("rest is no tail of the arguments", rest[i]);
    }
    // A text flag's value is an argument of its own or the part of one behind "=".
    for (const std::string* v : {f.prefix, f.host, f.port, f.protocol}) {
      if (v->empty()) continue;
      bool given = false;
      for (const std::string& a : args) {
        given = given || a == *v || (a.size() > v->size() && a.ends_with("=" + *v));
      }
      if (!given) fail("a value that no argument gave", *v);
    }
  }
  const std::string usage = fs.Usage("installer.exe");
  if (out == flag::Outcome::kOk) {
    // A defined flag's name, alone or with "=" and a value, is a text flag's value only behind
    // "=": the usage text names them all.
    for (const std::string* v : {f.prefix, f.host, f.port, f.protocol}) {
      std::string name = v->starts_with("--") ? v->substr(2) : v->starts_with("-") ? v->substr(1) : "";
      name = name.substr(0, name.find('='));
      if (name.empty() || usage.find("\n  -" + name + "\n") == std::string::npos &&
                              usage.find("\n  -" + name + " string\n") == std::string::npos) {
        continue;
      }
      bool behindEquals = false;
      for (const std::string& a : args) behindEquals = behindEquals || a.ends_with("=" + *v);
      if (!behindEquals) fail("a flag's name taken as a value", *v);
    }
  }
  if (usage.rfind("Usage of installer.exe:\n", 0) != 0) fail("usage text", usage);

  for (const std::string& a : args) {
    const std::string q = flag::Quote(a);
    if (q.size() < 2 || q.front() != '"' || q.back() != '"' || !unicode::IsPrintable(q)) fail("quote", q);
    bool b = false;
    flag::ParseBool(a, &b);
  }
  return 0;
}
