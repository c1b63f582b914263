// Questions at the console: a yes/no confirmation and a text with an editable default, asked
// again until the caller's validator accepts the answer.
#pragma once

#include <functional>
#include <string>

#include "error/error.h"
#include "lineedit/lineedit.h"
#include "stream/stream.h"

namespace plaudin::prompt {

// The streams of one prompt; neither is kept beyond the call, and Reader is never closed.
struct Options {
  stream::Reader* Reader = nullptr;  // key presses
  stream::Writer* Writer = nullptr;  // where the question and the typing are drawn
};

// No error accepts the answer; an error refuses it and its text is shown.
using Validator = std::function<error::Error(const std::string&)>;

// y, Y, yes, Yes, YES give true; n, N, no, No, NO false; an empty answer the default. Anything
// else is refused and asked again. Fails with the editor's "Interrupt" or "EOF".
error::Result<bool> Confirm(const std::string& question, bool defaultAnswer, const Options& opts);

// The answer, exactly as typed, once it is not empty and `validate` accepts it. The first attempt
// is pre-filled with the default, each later one with the answer refused before; Up brings the
// default back. Fails with the editor's "Interrupt" or "EOF".
error::Result<std::string> Ask(const std::string& question, const std::string& defaultValue,
                               const Validator& validate, const Options& opts);

// The process's standard output, which takes the refusal lines, and the console beneath the
// editor. Tests put their own in place; nullptr puts the console back.
stream::Writer& StandardOutput();
void SetStandardOutputForTesting(stream::Writer* w);
void SetTerminalForTesting(lineedit::Terminal* term);

}  // namespace plaudin::prompt
