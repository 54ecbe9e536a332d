// bench/list_pdfs_bench.cpp — list_pdfs of a folder tree against `find DIR -iname '*.pdf'`, in one
// run. Usage: list_pdfs_bench DIR, e.g. the big/ tree of `../shared/corpus/make-corpus OUT --tree`
// (bench/run.sh makes it).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "lib/book_files.h"
#include "timing.h"

extern char **environ;

namespace {

// Resolves find through PATH, discards its standard output and waits for it to exit, so a timed
// round covers the child's whole life.
void run_find(const std::string &dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // No shell is involved, so find receives the *.pdf pattern unexpanded and dir needs no quoting.
  const char *argv[] = {"find", dir.c_str(), "-iname", "*.pdf", nullptr};
  pid_t pid;
  // posix_spawnp returns an error number directly, so zero is the only success.
  if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char **>(argv), environ) != 0) {
    throw std::runtime_error("cannot run find");
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  constexpr int kRounds = 30;
  std::size_t listed = 0;
  const double find = bench::median_ms(kRounds, [&] { run_find(dir); });
  const double command = bench::median_ms(kRounds, [&] {
    auto paths = host::list_pdfs(dir);
    // A failed listing throws out of the timing loop, so no failing round counts towards the
    // median.
    if (!paths) throw std::runtime_error(paths.error());
    listed = paths.value().size();
  });
  std::printf("list_pdfs %s: %.3f ms, %zu paths (median of %d)\n", dir.c_str(), command, listed, kRounds);
  std::printf("find -iname '*.pdf': %.3f ms (median of %d, including process start)\n", find, kRounds);
  // Below 1.00 list_pdfs was faster: 2 ms against 4 ms for find prints 0.50.
  std::printf("ratio list_pdfs / find: %.2f\n", command / find);
  return 0;
}
