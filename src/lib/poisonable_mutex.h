// src/lib/poisonable_mutex.h — a mutex that stays broken once a holder failed inside it.
#pragma once

#include <exception>
#include <mutex>
#include <optional>

namespace host {

class PoisonableMutex {
 public:
  // Holds the mutex. If it is destroyed while an exception unwinds past it, the mutex is marked
  // poisoned for good.
  class Guard {
   public:
    Guard(Guard &&) = default;
    Guard &operator=(Guard &&) = delete;
    ~Guard();

   private:
    friend class PoisonableMutex;
    Guard(PoisonableMutex &owner);
    PoisonableMutex *owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  // Waits for the mutex. Gives nothing (and holds nothing) when it is poisoned.
  std::optional<Guard> lock();
  bool poisoned() const;

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;  // written and read only with mutex_ held
};

}  // namespace host
