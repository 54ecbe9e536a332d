// src/lib/arguments.h — the named arguments of one request, decoded one at a time in the order the
// operation declares them. The one place that words a refused argument, for the host's commands
// and the shell's operations alike.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/bridge.h"

namespace host {

// A refused request: which argument, and what was wrong with it. Thrown by Arguments and turned
// into the argument failure before the operation runs.
struct ArgumentError {
  std::string message;
};

class Arguments {
 public:
  Arguments(std::string_view operation, const Request &request) : operation_(operation), request_(request) {}

  std::string string(std::string_view name) const;
  // Only whole, non-negative numbers written without fraction or exponent, at most max.
  std::uint64_t unsigned_integer(std::string_view name,
                                 std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) const;
  bool boolean(std::string_view name) const;
  // A member that older callers leave out: absent or null gives false.
  bool optional_boolean(std::string_view name) const;
  // Any JSON number.
  double number(std::string_view name) const;
  std::vector<double> numbers(std::string_view name) const;
  std::vector<std::string> strings(std::string_view name) const;
  // null gives nothing; otherwise as strings().
  std::optional<std::vector<std::string>> nullable_strings(std::string_view name) const;

  // The raw byte body, or null when named arguments were sent instead.
  const Bytes *body() const;
  // The value of a header (lower-case name), when it was sent.
  std::optional<std::string> header(std::string_view name) const;

 private:
  const nlohmann::json &find(std::string_view name) const;
  [[noreturn]] void refuse(std::string_view name, const std::string &problem) const;

  std::string_view operation_;
  const Request &request_;
};

}  // namespace host
