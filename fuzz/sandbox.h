// fuzz/sandbox.h — a throw-away home for a fuzz target: XDG_DATA_HOME and XDG_RUNTIME_DIR point into
// a fresh folder (under /dev/shm when it exists, so that flushes to storage cost nothing), which is
// also the working directory (so libFuzzer must be given absolute paths). Nothing the inputs name
// can reach the user's own library or covers.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace host::fuzz {

inline const std::string &sandbox() {
  // Never destroyed: the removal at exit runs after static destructors.
  static const std::string &folder = *new std::string([] {
    std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    pattern += "/chaekpyeolchim-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()) || setenv("XDG_DATA_HOME", pattern.c_str(), 1) != 0 ||
        setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1) != 0 || chdir(pattern.c_str()) != 0) {
      std::perror("fuzz sandbox");
      std::abort();
    }
    std::atexit([] { std::filesystem::remove_all(sandbox()); });
    return pattern;
  }());
  return folder;
}

// Stops the run as a finding: libFuzzer saves the input that broke the rule.
#define FUZZ_EXPECT(condition)                                               \
  do {                                                                       \
    if (!(condition)) {                                                      \
      std::fprintf(stderr, "%s:%d: broken rule: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                          \
    }                                                                        \
  } while (0)

}  // namespace host::fuzz
