/*
 * Decodes a request's named arguments from its JSON payload, or hands out its raw bytes and
 * headers. Typed getters look the value up through find, then check its JSON type before
 * converting, so a mismatch ends in refuse, which throws ArgumentError, and not in an exception of
 * the JSON library. The request and operation name are only borrowed and must outlive the
 * Arguments object.
 */
#include "lib/arguments.h"

namespace host {
namespace {

using nlohmann::json;

std::string describe(const json &value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // By default dump throws on invalid UTF-8; replacing the bad bytes lets the refusal still be
    // worded.
    case json::value_t::string: return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array: return "sequence";
    default: return "map";
  }
}

}  // namespace

std::string Arguments::string(std::string_view name) const {
  const json &value = find(name);
  if (!value.is_string()) refuse(name, "invalid type: " + describe(value) + ", expected a string");
  return value.get<std::string>();
}

// With max 100, 100 passes, 101 and -5 are refused as an invalid value, and 1.0 as an invalid type
// because it parses as floating point.
std::uint64_t Arguments::unsigned_integer(std::string_view name, std::uint64_t max) const {
  const json &value = find(name);
  // is_number_integer covers the signed kind too, which holds "-0" and numbers built in code.
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    const auto number = value.get<std::uint64_t>();
    if (number > max) refuse(name, "invalid value: " + describe(value) + ", expected at most " + std::to_string(max));
    return number;
  }
  refuse(name, (value.is_number_integer() ? "invalid value: " : "invalid type: ") + describe(value) + ", expected u64");
}

bool Arguments::boolean(std::string_view name) const {
  const json &value = find(name);
  if (!value.is_boolean()) refuse(name, "invalid type: " + describe(value) + ", expected a boolean");
  return value.get<bool>();
}

bool Arguments::optional_boolean(std::string_view name) const {
  const json *object = std::get_if<json>(&request_.payload);
  // contains must come before the const operator[], which has undefined behaviour for a missing
  // key. A bytes or non-object payload also gives false, while a present non-null value must still
  // be a boolean.
  if (!object || !object->is_object() || !object->contains(name) || (*object)[name].is_null()) return false;
  return boolean(name);
}

double Arguments::number(std::string_view name) const {
  const json &value = find(name);
  if (!value.is_number()) refuse(name, "invalid type: " + describe(value) + ", expected a number");
  return value.get<double>();
}

std::vector<double> Arguments::numbers(std::string_view name) const {
  const json &value = find(name);
  if (!value.is_array()) refuse(name, "invalid type: " + describe(value) + ", expected a sequence of numbers");
  std::vector<double> numbers;
  for (const json &item : value) {
    // One wrong item refuses the whole argument; an empty array gives an empty vector.
    if (!item.is_number()) refuse(name, "invalid type: " + describe(item) + " in the sequence, expected a number");
    numbers.push_back(item.get<double>());
  }
  return numbers;
}

std::vector<std::string> Arguments::strings(std::string_view name) const {
  const json &value = find(name);
  if (!value.is_array()) refuse(name, "invalid type: " + describe(value) + ", expected a sequence of strings");
  std::vector<std::string> strings;
  for (const json &item : value) {
    if (!item.is_string()) refuse(name, "invalid type: " + describe(item) + " in the sequence, expected a string");
    strings.push_back(item.get<std::string>());
  }
  return strings;
}

std::optional<std::vector<std::string>> Arguments::nullable_strings(std::string_view name) const {
  // Only an explicit null gives nothing: find still refuses a missing key.
  if (find(name).is_null()) return std::nullopt;
  return strings(name);
}

const Bytes *Arguments::body() const { return std::get_if<Bytes>(&request_.payload); }

std::optional<std::string> Arguments::header(std::string_view name) const {
  if (auto found = request_.headers.find(std::string(name)); found != request_.headers.end()) return found->second;
  return std::nullopt;
}

// The reference points into the request's payload, not a copy. JSON that is not an object, such as
// an array, is refused as a missing key.
const json &Arguments::find(std::string_view name) const {
  const json *object = std::get_if<json>(&request_.payload);
  if (!object) refuse(name, "a bytes payload was sent instead of named arguments");
  if (object->is_object()) {
    if (auto member = object->find(name); member != object->end()) return *member;
  }
  refuse(name, "missing required key " + std::string(name));
}

// Never returns, which is why find and unsigned_integer can end with a call to it instead of a
// return.
void Arguments::refuse(std::string_view name, const std::string &problem) const {
  throw ArgumentError{"invalid args `" + std::string(name) + "` for command `" + std::string(operation_) + "`: " +
                      problem};
}

}  // namespace host
