/*
 * Gives host tests scratch folders, temporary process state, whole-file helpers and a shared
 * corpus tree. The scoped types save or create state in their constructors and undo it in their
 * destructors, so nested scopes unwind in reverse order. Environment and current directory belong
 * to the whole process, so threads in one test share these changes.
 */
#include "support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace host::test {

TempDir::TempDir() {
  char pattern[] = "/tmp/chaekpyeolchim-test-XXXXXX";
  // mkdtemp overwrites the X characters in place, which is why pattern is a writable array.
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Tests may leave folders without permissions behind; give them back so everything can go.
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The chmod comes before the increment that opens this folder, so a mode 0000 folder can still
    // be entered. Symlinks are skipped because chmod would follow them and change a target outside
    // the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string> &value) : name_(std::move(name)) {
  // Copied before setenv, which may invalidate the pointer from getenv. A variable set to "" stays
  // distinct from an unset one.
  if (const char *old = std::getenv(name_.c_str())) previous_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

// If the change of folder throws, the destructor does not run.
ScopedCwd::ScopedCwd(const std::string &path) : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(path);
}

ScopedCwd::~ScopedCwd() { std::filesystem::current_path(previous_); }

void write_file(const std::string &path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::optional<std::string> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // An empty file yields an empty string, not nullopt.
  bytes << in.rdbuf();
  return bytes.str();
}

bool exists(const std::string &path) {
  // lstat does not follow links, so a dangling symlink counts as existing.
  struct stat facts {};
  return ::lstat(path.c_str(), &facts) == 0;
}

bool running_as_root() { return ::geteuid() == 0; }

std::optional<std::string> corpus_tree() {
  const std::string script = std::string(CHAEKPYEOLCHIM_SOURCE_DIR) + "/../shared/corpus/make-corpus";
  if (::access(script.c_str(), X_OK) != 0) return std::nullopt;
  const std::string corpus = CHAEKPYEOLCHIM_CORPUS_DIR;
  // Tests run in parallel processes; one builds the tree while the others wait.
  const int lock = ::open((corpus + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock the corpus");
  const std::string command = "'" + script + "' '" + corpus + "' --tree >/dev/null";
  const int status = std::system(command.c_str());
  ::close(lock);
  // Checked after the close, so a failed build has already released the lock.
  if (status != 0) throw std::runtime_error("make-corpus --tree failed: " + command);
  return corpus + "/tree";
}

}  // namespace host::test
