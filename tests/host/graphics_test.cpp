/*
 * Runs has_hardware_gl on made-up DRM folders and values of LIBGL_ALWAYS_SOFTWARE, so the result
 * does not depend on the machine's own graphics. The answer is yes only with a render node present
 * and the variable not switched on; empty, "0" and "false" count as off.
 */
#include "lib/platform/graphics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support.h"

namespace host {
namespace {

TEST(HasHardwareGl, TakesARenderNodeAndMesaNotToldToDrawInSoftware) {
#ifdef __APPLE__
  GTEST_SKIP() << "macOS always has a graphics processor";
#endif
  const struct {
    const char *name;
    std::vector<const char *> nodes;  // files in the DRM folder; no folder at all when empty
    std::optional<std::string> always_software;
    bool expected;
  } cases[] = {
      {"a render node", {"card0", "renderD128"}, std::nullopt, true},
      {"no DRM folder (no graphics device, as in a container or a plain VM)", {}, std::nullopt, false},
      {"a display card without a render node", {"card0"}, std::nullopt, false},
      {"Mesa told to draw in software", {"renderD128"}, "1", false},
      {"LIBGL_ALWAYS_SOFTWARE switched off", {"renderD128"}, "0", true},
      {"LIBGL_ALWAYS_SOFTWARE false", {"renderD128"}, "false", true},
      {"LIBGL_ALWAYS_SOFTWARE empty", {"renderD128"}, "", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::filesystem::path dri = dir / "dri";
    // Without nodes the folder is never created, so the function is also tried on a path that does
    // not exist.
    if (!c.nodes.empty()) std::filesystem::create_directory(dri);
    // Plain files stand in for the device nodes, so the function has to go by their names and not
    // by their file type.
    for (const char *node : c.nodes) std::ofstream(dri / node).put('\n');
    test::ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", c.always_software);
    EXPECT_EQ(platform::has_hardware_gl(dri), c.expected);
  }
}

}  // namespace
}  // namespace host
