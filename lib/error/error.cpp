/*
 * Builds and walks chains of failures: each factory fills a new record, which errors from then on
 * share through pointers to const. Wrapping puts a record in front of its cause, and Innermost and
 * Find follow the causes.
 */
#include "error/error.h"

namespace error {

namespace {
// Gives the accessors something lasting to refer to when the error is empty.
const std::string kEmpty;
}

Error Error::New(std::string text) {
  auto rep = std::make_shared<Rep>();
  rep->message = text;
  rep->text = std::move(text);
  return Error(std::move(rep));
}

Error Error::Kinded(Kind kind, std::string text, Error cause, std::string detail) {
  auto rep = std::make_shared<Rep>();
  rep->message = text;
  rep->text = std::move(text);
  rep->kind = kind;
  rep->cause = std::move(cause.rep_);
  rep->detail = std::move(detail);
  return Error(std::move(rep));
}

const std::string& Error::Text() const { return rep_ ? rep_->text : kEmpty; }
const std::string& Error::Detail() const { return rep_ ? rep_->detail : kEmpty; }
const std::string& Error::Message() const { return rep_ ? rep_->message : kEmpty; }

Error Wrap(Error cause, std::string message) {
  if (!cause) return cause;
  auto rep = std::make_shared<Error::Rep>();
  // Must come before message is moved away.
  rep->text = message + ": " + cause.Text();
  rep->message = std::move(message);
  rep->cause = std::move(cause.rep_);
  rep->wrap = true;
  return Error(std::move(rep));
}

Error Innermost(const Error& err) {
  Error e = err;
  while (e.IsWrap()) e = e.Cause();
  return e;
}

Error Find(const Error& err, Kind kind) {
  // The cause of a kinded error isn't searched, since the walk goes on only from a wrapping.
  for (Error e = err; e; e = e.IsWrap() ? e.Cause() : Error()) {
    if (e.kind() == kind) return e;
  }
  return {};
}

}  // namespace error
