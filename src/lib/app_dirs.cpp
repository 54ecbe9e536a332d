/*
 * Joins the platform's user data folder with kAppIdentifier, passing on any failure.
 */
#include "lib/app_dirs.h"

#include "lib/platform/paths.h"

namespace host {

Result<std::filesystem::path> app_data_dir() {
  auto folder = platform::user_data_folder();
  if (!folder) return folder;
  return folder.value() / kAppIdentifier;
}

}  // namespace host
