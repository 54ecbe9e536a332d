/*
 * Tests the shared state: a registry with one object per type, a mutex that stays broken after an
 * exception escapes while it is held, and the list of files waiting to be taken. The registry
 * tests use Counter and types from the header as entries. The mutex tests differ only in where the
 * exception is thrown and caught relative to the guard's scope. The last test runs a writer thread
 * against a reader.
 */
#include "lib/state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace host {
namespace {

// Has no default constructor, so manage<Counter>(7) works only by passing its argument on.
struct Counter {
  explicit Counter(int start) : value(start) {}
  int value;
};

TEST(StateRegistry, GivesBackTheValueRegisteredForItsType) {
  StateRegistry state;
  // manage returns a reference to the stored object, so the increment shows up in get as 7 + 1 =
  // 8.
  state.manage<Counter>(7).value += 1;
  state.manage<PendingFiles>();
  EXPECT_EQ(state.get<Counter>().value, 8);
  EXPECT_EQ(&state.get<Counter>(), &state.get<Counter>());
}

TEST(StateRegistry, RegisteringATypeTwiceOrAskingForAMissingOneIsAProgrammingError) {
  StateRegistry state;
  state.manage<LibraryLock>();
  EXPECT_THROW(state.manage<LibraryLock>(), std::logic_error);
  EXPECT_THROW(state.get<PendingFiles>(), std::logic_error);
}

TEST(PoisonableMutex, AnExceptionLeavingTheLockedRegionBreaksItForGood) {
  PoisonableMutex mutex;
  {
    auto guard = mutex.lock();
    ASSERT_TRUE(guard);
  }
  EXPECT_FALSE(mutex.poisoned());
  try {
    // The guard is destroyed while the exception unwinds the block, and that is what poisons the
    // mutex.
    auto guard = mutex.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error &) {
  }
  EXPECT_TRUE(mutex.poisoned());
  EXPECT_FALSE(mutex.lock());
  // Asked twice because a refused lock must not clear the poisoning.
  EXPECT_FALSE(mutex.lock());
}

TEST(PoisonableMutex, AnExceptionCaughtInsideOrThrownBeforeTakingItLeavesItUsable) {
  PoisonableMutex mutex;
  try {
    throw std::runtime_error("before");
  } catch (const std::runtime_error &) {
    // Inside a handler an exception is still current but nothing is unwinding, so releasing the
    // guard here must not count as a failure.
    auto guard = mutex.lock();  // taken while an exception is being handled, released normally
  }
  {
    auto guard = mutex.lock();
    try {
      throw std::runtime_error("handled inside");
    } catch (const std::runtime_error &) {
    }
  }
  EXPECT_FALSE(mutex.poisoned());
  EXPECT_TRUE(mutex.lock());
}

TEST(PendingFiles, TakesEverythingInArrivalOrderOnce) {
  PendingFiles pending;
  EXPECT_TRUE(pending.append({"a.pdf", "b.pdf"}));
  EXPECT_TRUE(pending.append({"a.pdf"}));
  // The second a.pdf stays: duplicates are kept, not merged.
  EXPECT_EQ(pending.take(), (std::vector<std::string>{"a.pdf", "b.pdf", "a.pdf"}));
  EXPECT_TRUE(pending.take().empty());
}

TEST(PendingFiles, ATakeSeesAllOrNoneOfOneAppend) {
  PendingFiles pending;
  constexpr int kBatches = 2000;
  std::atomic<bool> done = false;
  std::thread writer([&] {
    for (int i = 0; i < kBatches; ++i) {
      const std::string n = std::to_string(i);
      pending.append({n, n, n});
    }
    done = true;
  });
  std::vector<std::string> all;
  for (bool last = false; !last;) {
    // done has to be read before take. If it is true, every append has finished and this take gets
    // the rest; read afterwards, it could end the loop with a batch still pending.
    last = done;
    const auto taken = pending.take();
    // Each append adds three entries, so any other remainder means that a take split one.
    ASSERT_EQ(taken.size() % 3, 0u);
    all.insert(all.end(), taken.begin(), taken.end());
  }
  writer.join();
  ASSERT_EQ(all.size(), 3u * kBatches);
  // Batch n fills places 3n to 3n + 2, so entries 6, 7 and 8 are all "2".
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], std::to_string(i / 3));
}

}  // namespace
}  // namespace host
