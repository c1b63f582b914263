// Failures as values. An empty Error means success.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace error {

// Kind 0 is a plain error. Other numbers belong to the program that uses this library; a kinded
// error is never a wrapping, so Innermost stops at it.
using Kind = int;
inline constexpr Kind kPlain = 0;

// Dropping one unread is a build error; error::Ignore drops it on purpose.
class [[nodiscard]] Error {
 public:
  Error() = default;

  // A plain error with the given text.
  static Error New(std::string text);
  // An error of a program-defined kind. `text` is what Text() shows, `cause` is kept for
  // inspection and `detail` carries one extra value (a path, say).
  static Error Kinded(Kind kind, std::string text, Error cause = {}, std::string detail = {});

  explicit operator bool() const { return rep_ != nullptr; }
  bool ok() const { return rep_ == nullptr; }

  // The full text: for a wrapping "message: cause".
  const std::string& Text() const;
  Kind kind() const { return rep_ ? rep_->kind : kPlain; }
  bool IsWrap() const { return rep_ && rep_->wrap; }
  // The wrapped error, or an empty one.
  Error Cause() const { return rep_ ? Error(rep_->cause) : Error(); }
  const std::string& Detail() const;
  // The message of a wrapping (the part before ": cause"); the whole text otherwise.
  const std::string& Message() const;

  friend Error Wrap(Error cause, std::string message);

 private:
  struct Rep {
    std::string text;
    std::string message;
    std::string detail;
    std::shared_ptr<const Rep> cause;
    Kind kind = kPlain;
    bool wrap = false;
  };
  explicit Error(std::shared_ptr<const Rep> rep) : rep_(std::move(rep)) {}
  std::shared_ptr<const Rep> rep_;
};

// "message: cause". Wrapping success gives success.
Error Wrap(Error cause, std::string message);
// Strips wrappings down to the first error that is no wrapping (a kinded error included).
Error Innermost(const Error& err);
// The first error along the chain of wrappings with the kind, or an empty error.
Error Find(const Error& err, Kind kind);

// A value or the failure that prevented it; like Error, it must be looked at. A failure that
// carries more than an Error (the step that failed, say) is the second argument.
template <typename T, typename E = Error>
class [[nodiscard]] Result : public std::expected<T, E> {
 public:
  using std::expected<T, E>::expected;
  Result(std::expected<T, E> e) : std::expected<T, E>(std::move(e)) {}
};

// The one spelling of a deliberate drop: the caller has nothing to do with the failure.
inline void Ignore(const Error&) {}
template <typename T, typename E>
void Ignore(const Result<T, E>&) {}

inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace error
