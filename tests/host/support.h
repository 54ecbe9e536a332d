// tests/host/support.h — temporary folders, environment overrides and file helpers for the host tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::test {

// A fresh folder under /tmp, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Sets (or with nullopt unsets) an environment variable and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string> &value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Changes the process's current directory and changes it back afterwards.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string &path);
  ~ScopedCwd();

 private:
  std::string previous_;
};

void write_file(const std::string &path, std::string_view bytes);
// The file's bytes; nullopt when it cannot be read.
std::optional<std::string> read_file(const std::string &path);
bool exists(const std::string &path);
bool running_as_root();

// <build>/corpus/tree, made by the corpus script on first use; nullopt when the script is absent.
std::optional<std::string> corpus_tree();

}  // namespace host::test
