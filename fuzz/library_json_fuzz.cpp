// save_library's JSON check: any bytes. A text passes exactly when it is one JSON value without a
// byte-order mark or NUL byte, nested at most kLibraryMaxDepth levels; a passed text loads back (valid UTF-8);
// a refusal says where.
#include <algorithm>

#include "lib/library_file.h"
#include "lib/utf8.h"
#include "sandbox.h"

namespace {

using nlohmann::json;

// The deepest nesting of a text the parser accepts.
class MaxDepth : public nlohmann::json_sax<json> {
 public:
  int deepest = 0;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t &) override { return true; }
  bool string(string_t &) override { return true; }
  bool binary(binary_t &) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t &) override { return true; }
  bool end_object() override { return --depth_, true; }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return --depth_, true; }
  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

 private:
  int depth_ = 0;
  bool open() {
    deepest = std::max(deepest, ++depth_);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const auto checked = host::check_json_text(text);

  MaxDepth depth;
  const bool parses = json::sax_parse(text, &depth);
  // The parser also stops at a NUL byte as if the input ended there; JSON has none.
  const bool outside_json = text.substr(0, 3) == "\xEF\xBB\xBF" || text.find('\0') != std::string_view::npos;
  FUZZ_EXPECT(bool(checked) == (parses && !outside_json && depth.deepest <= host::kLibraryMaxDepth));
  if (checked) {
    FUZZ_EXPECT(host::is_valid_utf8(text));
  } else {
    FUZZ_EXPECT(checked.error().find(" at line ") != std::string::npos);
  }
  return 0;
}
