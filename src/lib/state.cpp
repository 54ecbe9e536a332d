/*
 * Callers add paths and a taker swaps the whole list out under one mutex, so each queued path is
 * taken once.
 */
#include "lib/state.h"

#include <utility>

namespace host {

bool PendingFiles::append(const std::vector<std::string> &paths) {
  auto guard = mutex_.lock();
  if (!guard) return false;
  paths_.insert(paths_.end(), paths.begin(), paths.end());
  return true;
}

std::vector<std::string> PendingFiles::take() {
  auto guard = mutex_.lock();
  if (!guard) return {};
  return std::exchange(paths_, {});
}

}  // namespace host
