// The one error model of the programs: an operation gives back its value or
// an Error that carries the DOS error number the board's programs test and a
// short reason in words for the line the sysop reads.
//
//   Result<int16_t> ReadMark(std::string_view path);
//   Result<void> Step() { QVN_TRY(ReadMark("HIGHMARK.DAT")); return {}; }
//
// A fatal stop is an Error too: it travels up as a value to the program's
// main, which alone ends the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace dos {

struct Error {
  // The DOS error number (2 file not found, 5 access denied, 101 disk full,
  // ...); 0 when the failure has no DOS number of its own.
  int16_t code = 0;
  // What failed, in words: "HIGHMARK.DAT: read-only".
  std::string reason;
  // The exit code the program ends with when this error stops it; 0 leaves
  // it to the program.
  int exit_code = 0;

  static Error FromCode(int16_t code, std::string reason) {
    return Error{code, std::move(reason), 0};
  }
  static Error Stop(int exit_code, std::string reason, int16_t code = 0) {
    return Error{code, std::move(reason), exit_code};
  }
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const Error& error() const { return error_; }
  T release_value() { return std::move(*value_); }
  Error release_error() { return std::move(error_); }

 private:
  std::optional<T> value_;
  Error error_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : failed_(true), error_(std::move(error)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }
  Error release_error() { return std::move(error_); }
  void release_value() {}

 private:
  bool failed_ = false;
  Error error_;
};

}  // namespace dos

// Early return in the style of SerenityOS's TRY: evaluates a Result; on an
// error returns it from the enclosing function, otherwise gives the value.
// (A statement expression, as GCC and Clang have it; __extension__ keeps
// -Wpedantic quiet about it.)
#define QVN_TRY(expression)                                    \
  __extension__({                                              \
    auto _qvn_result = (expression);                           \
    if (!_qvn_result.ok()) return _qvn_result.release_error(); \
    _qvn_result.release_value();                               \
  })
