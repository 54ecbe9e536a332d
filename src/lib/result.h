// src/lib/result.h — what a host operation gives back: a value, or a one-line failure message.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace host {

struct Failure {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  // Both constructors are implicit, so a function can return either a plain value or a Failure.
  Result(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : outcome_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return outcome_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Throws std::bad_variant_access on a failure, so test ok() first.
  T &value() { return std::get<0>(outcome_); }
  const T &value() const { return std::get<0>(outcome_); }
  const std::string &error() const { return std::get<1>(outcome_).message; }

 private:
  std::variant<T, Failure> outcome_;
};

// There is no value to hold, so an empty optional means success and a default-constructed result
// is ok.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)) {}

  bool ok() const { return !failure_; }
  explicit operator bool() const { return ok(); }
  // Call only when ok() is false: dereferencing the empty optional is undefined, whereas error()
  // of the general template throws.
  const std::string &error() const { return failure_->message; }

 private:
  std::optional<Failure> failure_;
};

}  // namespace host
