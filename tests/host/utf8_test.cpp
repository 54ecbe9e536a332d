#include "lib/utf8.h"

#include <gtest/gtest.h>

namespace host {
namespace {

constexpr std::string_view kFFFD = "\xEF\xBF\xBD";

TEST(Utf8, ReplacesEachMaximalInvalidSubpart) {
  const std::string r(kFFFD);
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"", ""},
      {"plain.pdf", "plain.pdf"},
      {"\xEC\xB1\x85.pdf", "\xEC\xB1\x85.pdf"},                 // 책.pdf
      {"\xF0\x9F\x93\x96", "\xF0\x9F\x93\x96"},                 // four-byte sequence
      {"bad-\xFF-name", "bad-" + r + "-name"},
      {"a\xC3", "a" + r},                                       // cut short at the end
      {"\xF0\x9F\x93" "x", r + "x"},                            // cut short before ASCII
      {"\xE0\x80\x80", r + r + r},                              // overlong
      {"\xC0\xAF", r + r},                                      // overlong "/"
      {"\xED\xA0\x80", r + r + r},                              // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},                      // above U+10FFFF
      {"\x80\x80", r + r},                                      // lone continuation bytes
      {std::string("a\0b", 3), std::string("a\0b", 3)},         // NUL is text
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(lossy_utf8(c.bytes), c.text);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text);
  }
}

}  // namespace
}  // namespace host
