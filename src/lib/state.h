// src/lib/state.h — the host's application-wide state: the registry keyed by type and the two
// values kept in it, PendingFiles and LibraryLock.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "lib/poisonable_mutex.h"

namespace host {

// One value per type, registered at start-up before any other thread runs and living as long as
// the registry; after start-up it is only read, so any thread may call get().
class StateRegistry {
 public:
  // Registers a T built from args. A second T is a programming error: throws std::logic_error.
  template <class T, class... Args>
  T &manage(Args &&...args) {
    auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (!inserted) {
      throw std::logic_error(std::string("state registered twice: ") + typeid(T).name());
    }
    auto value = std::make_shared<T>(std::forward<Args>(args)...);
    it->second = value;
    return *value;
  }

  // The registered T. Asking for a type that was never registered throws std::logic_error.
  template <class T>
  T &get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end() || !it->second) {
      throw std::logic_error(std::string("state not registered: ") + typeid(T).name());
    }
    return *static_cast<T *>(it->second.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

// Paths opened from outside the window, waiting for the UI to take them. Each append and each take
// is one critical section.
class PendingFiles {
 public:
  // Appends all paths in order. Appends nothing and returns false when the lock is poisoned.
  bool append(const std::vector<std::string> &paths);
  // Takes the whole queue and leaves it empty; an empty list and no change when poisoned.
  std::vector<std::string> take();

 private:
  PoisonableMutex mutex_;
  std::vector<std::string> paths_;
};

// Makes library saves one at a time; guards no data of its own.
class LibraryLock : public PoisonableMutex {};

}  // namespace host
