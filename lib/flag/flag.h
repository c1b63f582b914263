// Command-line flags: "-name", "--name", "-name=value"; a text flag also takes the next argument
// as its value, unless that argument is another defined flag's name. Parsing stops at the first
// argument that is no flag; "--" alone is dropped.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace flag {

enum class Outcome {
  kOk,
  kHelp,   // -h or -help: the caller shows the usage text
  kError,  // Message() holds the line to show before the usage text
};

class FlagSet {
 public:
  // The returned value lives as long as the set; a switch is off and a text empty by default.
  bool* Bool(std::string name, std::string usage);
  std::string* String(std::string name, std::string usage);
  // From now on the flags are the whole command line: "-" and "--" alone still end them (and are
  // dropped), and any argument behind them makes Parse fail, naming the first one.
  void RefuseArguments() { refuseArguments_ = true; }

  // Parses the arguments after the program's name.
  Outcome Parse(const std::vector<std::string>& args);
  const std::string& Message() const { return message_; }
  // The arguments behind the flags.
  const std::vector<std::string>& Rest() const { return rest_; }

  // "Usage of PROGRAM:" and two lines per flag, in byte order of the names.
  std::string Usage(std::string_view program) const;

 private:
  struct Flag {
    std::string name;
    std::string usage;
    bool isBool = false;
    bool boolValue = false;
    std::string textValue;
  };
  Flag* Find(std::string_view name);
  // "-name" or "--name" of a defined flag, without a value.
  bool isFlagName(std::string_view s);
  Outcome Fail(std::string message);

  std::vector<std::unique_ptr<Flag>> flags_;
  std::string message_;
  std::vector<std::string> rest_;
  bool refuseArguments_ = false;
};

// A switch's value: 1, t, T, TRUE, true, True or 0, f, F, FALSE, false, False.
bool ParseBool(std::string_view s, bool* out);

// The text in double quotes, with backslash escapes for quotes, backslashes and characters that
// are not printable (bytes that are no UTF-8 as \xNN).
std::string Quote(std::string_view s);

}  // namespace flag
