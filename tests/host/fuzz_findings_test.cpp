// Inputs that the fuzz targets in fuzz/ found to break a rule, kept so that the fix stays.
#include <gtest/gtest.h>

#include "lib/library_file.h"

namespace host {
namespace {

using namespace std::string_literals;

struct JsonFinding {
  const char *name;
  std::string text;
  const char *error;
};

// library_json_fuzz: nlohmann's parser ends the input at a NUL byte, so text after one was never
// looked at, and a library the UI cannot read would have been saved.
const JsonFinding kJsonFindings[] = {
    {"garbage after a NUL byte", "{\"v{[tPage\":3}\0\0\0\0\0\0\0\0\0\0\0]}\xAB\xAB\xAB\xAB\xAB"s,
     "unexpected NUL byte at line 1 column 15"},
    {"a NUL byte between values", "[1,\0 2]"s, "unexpected NUL byte at line 1 column 4"},
    {"a NUL byte on a later line", "{\n\"a\": 1}\n\0"s, "unexpected NUL byte at line 3 column 1"},
};

TEST(FuzzFindings, SaveLibraryRefusesTheTextsFuzzingFound) {
  for (const JsonFinding &finding : kJsonFindings) {
    SCOPED_TRACE(finding.name);
    const auto checked = check_json_text(finding.text);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), finding.error);
  }
}

}  // namespace
}  // namespace host
