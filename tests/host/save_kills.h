// tests/host/save_kills.h — a child process saves the library over and over and is killed with SIGKILL
// at a random moment; after each kill library.json must hold one complete text that was saved.
// Shared by the crash test and the longer crash benchmark.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace host::test {

// count JSON texts from a few bytes up to 2^(3 count - 1) bytes (8 texts: 8 MiB), so that kills land inside writes as
// well as between them.
std::vector<std::string> saved_texts(std::size_t count);

struct KillReport {
  int kills = 0;
  int before_first_save = 0;            // library.json did not exist yet
  std::set<std::size_t> texts_seen;     // indices of the texts found after kills
  std::vector<std::string> findings;    // kills after which library.json was not one saved text
};

// Runs kills rounds with the library in $XDG_DATA_HOME (the caller points it at a temporary folder).
// Each round forks a child that saves texts in turn from a random one on, and kills it after a random
// delay of up to about two saves. Throws std::system_error when a process call fails.
KillReport kill_saving_children(const std::vector<std::string> &texts, int kills, unsigned seed);

}  // namespace host::test
