#include "lib/poisonable_mutex.h"

namespace host {

PoisonableMutex::Guard::Guard(PoisonableMutex &owner)
    : owner_(&owner), lock_(owner.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}

PoisonableMutex::Guard::~Guard() {
  // A moved-from guard owns nothing. More exceptions in flight than at entry means one is leaving
  // the locked region.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) owner_->poisoned_ = true;
}

std::optional<PoisonableMutex::Guard> PoisonableMutex::lock() {
  std::optional<Guard> guard(Guard(*this));
  if (poisoned_) return std::nullopt;
  return guard;
}

bool PoisonableMutex::poisoned() const {
  std::lock_guard lock(mutex_);
  return poisoned_;
}

}  // namespace host
