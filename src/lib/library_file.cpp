#include "lib/library_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <iterator>

#include "boundary.h"
#include "lib/app_dirs.h"
#include "lib/fault_point.h"
#include "lib/file_io.h"
#include "lib/os_error.h"
#include "lib/utf8.h"

namespace host {
namespace {

using nlohmann::json;

// Walks the text for nlohmann's parser and remembers how far it got, so that a refusal from the
// SAX handler (which is told no position) can still say where it happened.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char *;
  using reference = const char &;

  CountingIterator(const char *at, std::size_t *furthest) : at_(at), furthest_(furthest) {}
  reference operator*() const { return *at_; }
  CountingIterator &operator++() {
    ++at_;
    ++*furthest_;
    return *this;
  }
  bool operator==(const CountingIterator &other) const { return at_ == other.at_; }
  bool operator!=(const CountingIterator &other) const { return at_ != other.at_; }

 private:
  const char *at_;
  std::size_t *furthest_;
};

// Accepts any value and only counts nesting; stops the parse at the first level too deep or at
// the first syntax error, keeping its description.
class DepthCheck : public nlohmann::json_sax<json> {
 public:
  std::string problem;
  std::size_t error_offset = 0;  // bytes read when the parser gave up, for syntax errors
  bool too_deep = false;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t &) override { return true; }
  bool string(string_t &) override { return true; }
  bool binary(binary_t &) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t &) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &error) override {
    error_offset = position;
    problem = describe(error.what());
    return false;
  }

 private:
  int depth_ = 0;

  bool open() {
    if (++depth_ <= kLibraryMaxDepth) return true;
    too_deep = true;
    problem = "nested more than " + std::to_string(kLibraryMaxDepth) + " levels deep";
    return false;
  }
  bool close() {
    --depth_;
    return true;
  }

  // nlohmann's text without its "[json.exception.parse_error.101] parse error at …: " prefix.
  static std::string describe(std::string_view what) {
    const std::size_t colon = what.find(": ");
    if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
    constexpr std::string_view kSyntax = "syntax error while parsing value - ";
    if (what.substr(0, kSyntax.size()) == kSyntax) what.remove_prefix(kSyntax.size());
    return std::string(what);
  }
};

// " at line L column C" for the byte at offset (1-based), counted in bytes from the line's start.
std::string position_text(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

std::int64_t wall_clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Copies library.json to a new library.json.bad-<ms> beside it, when it exists.
Result<void> set_aside(const std::string &folder, FaultPoint &faults) {
  if (faults.fails()) return os_failure(EIO);
  auto current = read_file_if_exists(folder + "/library.json");
  if (!current) return Failure{current.error()};
  if (!current.value()) return {};

  std::string copy_path;
  UniqueFd copy;
  for (std::int64_t ms = wall_clock_ms();; ++ms) {
    copy_path = folder + "/library.json.bad-" + std::to_string(ms);
    if (faults.fails()) return os_failure(EIO);
    copy = open_file(copy_path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (copy) break;
    if (errno != EEXIST) return os_failure(errno);
  }
  Result<void> written = faults.fails() ? os_failure(EIO) : write_all(copy.get(), *current.value());
  if (written) written = faults.fails() ? os_failure(EIO) : flush_to_storage(copy.get());
  if (!written) {
    // A partial copy would pass for the user's file: take it away again.
    copy.close();
    ::unlink(copy_path.c_str());
  }
  return written;
}

}  // namespace

Result<void> check_json_text(std::string_view text) {
  // The parser would skip a byte-order mark, but the UI's own parser does not: a saved mark would
  // make the whole library unreadable to it.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return Failure{"unexpected byte-order mark" + position_text(text, 1)};
  // nlohmann's parser takes a NUL byte for the end of the input, so "{}\0anything" would pass,
  // and the UI's own parser would refuse the file. JSON has no raw NUL byte anywhere.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return Failure{"unexpected NUL byte" + position_text(text, nul + 1)};
  }
  DepthCheck check;
  std::size_t furthest = 0;
  const CountingIterator first(text.data(), &furthest), last(text.data() + text.size(), &furthest);
  if (json::sax_parse(first, last, &check, nlohmann::json::input_format_t::json, true)) return {};
  return Failure{check.problem + position_text(text, check.too_deep ? furthest : check.error_offset)};
}

Result<nlohmann::json> load_library() {
  auto folder = app_data_dir();
  if (!folder) return Failure{folder.error()};
  auto text = read_file_if_exists((folder.value() / "library.json").string());
  if (!text) return Failure{text.error()};
  if (!text.value()) return json(nullptr);
  if (!is_valid_utf8(*text.value())) return Failure{boundary::failures::library_not_utf8};
  return json(std::move(*text.value()));
}

Result<nlohmann::json> save_library(LibraryLock &lock, std::string_view text, SaveOptions options) {
  if (auto checked = check_json_text(text); !checked) return Failure{checked.error()};
  const auto guard = lock.lock();
  if (!guard) return Failure{"poisoned lock: another task failed inside"};
  auto folder = app_data_dir();
  if (!folder) return Failure{folder.error()};
  const std::string folder_path = folder.value().string();

  FaultPoint faults(options.fail_operation);
  if (faults.fails()) return os_failure(EIO);
  if (auto created = create_directories(folder_path); !created) return Failure{created.error()};
  if (options.set_aside) {
    if (auto kept = set_aside(folder_path, faults); !kept) return Failure{kept.error()};
  }
  // A temporary file left by a failed save is never read; the next save truncates and reuses it.
  if (auto replaced = replace_file(folder_path + "/library.json", folder_path + "/library.json.tmp", text,
                                   Flush::ToStorage, faults);
      !replaced) {
    return Failure{replaced.error()};
  }
  return json(nullptr);
}

}  // namespace host
