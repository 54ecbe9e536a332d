/*
 * Measures how long a save takes, then repeatedly forks a child that saves without pause, kills it
 * and looks at what library.json holds. A pipe tells the parent when the child is about to save,
 * so the random delay is measured from there. The file is read only after waitpid, when the child
 * can no longer write. Results gather in one KillReport, where a bad round adds a finding and does
 * not stop the run.
 */
#include "save_kills.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>
#include <system_error>

#include <nlohmann/json.hpp>

#include "lib/app_dirs.h"
#include "lib/library_file.h"
#include "support.h"

namespace host::test {
namespace {

// Reads errno, so call it directly after the failed call, before anything else can change it.
[[noreturn]] void fail(const char *call) { throw std::system_error(errno, std::generic_category(), call); }

// Runs in the forked child and leaves only through _exit or a signal, so the parent's exit
// handlers and copied stdio buffers are not run or flushed a second time.
[[noreturn]] void save_forever(const std::vector<std::string> &texts, std::size_t first, int started) {
  LibraryLock lock;
  if (write(started, "s", 1) != 1) _exit(4);
  for (std::size_t i = first;; ++i) {
    if (!save_library(lock, texts[i % texts.size()])) _exit(3);
  }
}

}  // namespace

std::vector<std::string> saved_texts(std::size_t count) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) {
    // For i = 1 this is 2^5 = 32 bytes, for i = 7 it is 2^23, or 8 MiB. The number in "save" keeps
    // the texts distinct, so a text found later has one index.
    const std::size_t padding = i == 0 ? 0 : std::size_t{1} << (2 + 3 * i);
    texts.push_back("{\"save\":" + std::to_string(i) + ",\"pad\":\"" + std::string(padding, 'x') + "\"}");
  }
  return texts;
}

KillReport kill_saving_children(const std::vector<std::string> &texts, int kills, unsigned seed) {
  auto folder = app_data_dir();
  if (!folder) throw std::runtime_error(folder.error());
  const std::string library = (folder.value() / "library.json").string();
  std::mt19937 random(seed);
  KillReport report;

  // Kills are spread over about two saves, whatever a save costs on this machine and build.
  LibraryLock lock;
  // Each text is saved once and the total is divided by their number, so texts must not be empty.
  // Eight saves in 80 ms give 10 ms a save and a longest delay of 20000 microseconds.
  const auto cycle_start = std::chrono::steady_clock::now();
  for (const auto &text : texts) {
    if (auto saved = save_library(lock, text); !saved) throw std::runtime_error(saved.error());
  }
  const auto save_time = (std::chrono::steady_clock::now() - cycle_start) / texts.size();
  const auto max_delay = std::chrono::duration_cast<std::chrono::microseconds>(2 * save_time).count();
  // Without this, the last text of the timing run would be found after early kills and counted as
  // seen.
  std::filesystem::remove(library);

  for (; report.kills < kills; ++report.kills) {
    const std::size_t first = random() % texts.size();
    int started[2];
    if (pipe(started) != 0) fail("pipe");
    const pid_t child = fork();
    if (child < 0) fail("fork");
    if (child == 0) save_forever(texts, first, started[1]);
    // Count from the moment the child saves, not from the fork, which is slow under sanitizers.
    char byte;
    const bool child_started = read(started[0], &byte, 1) == 1;
    close(started[0]);
    close(started[1]);
    if (child_started) {
      usleep(static_cast<useconds_t>(std::uniform_int_distribution<long long>(0, max_delay)(random)));
    }
    // This also succeeds for a child that has already exited, since it stays a zombie until
    // waitpid. The wait status below tells the two apart.
    if (kill(child, SIGKILL) != 0) fail("kill");
    int status = 0;
    if (waitpid(child, &status, 0) != child) fail("waitpid");
    const std::string kill_name = "kill " + std::to_string(report.kills);
    if (!child_started || !WIFSIGNALED(status)) {
      report.findings.push_back(kill_name + ": the saving child stopped by itself, status " + std::to_string(status));
      continue;
    }

    // The file stays between rounds, so a child killed during its first save may leave a text from
    // an earlier round, which is a valid result.
    const auto text = read_file(library);
    if (!text) {
      ++report.before_first_save;
      continue;
    }
    const auto match = std::find(texts.begin(), texts.end(), *text);
    if (match == texts.end() || !nlohmann::json::accept(*text)) {
      report.findings.push_back(kill_name + ": library.json holds " + std::to_string(text->size()) +
                                " bytes that were never saved as one text");
      continue;
    }
    report.texts_seen.insert(static_cast<std::size_t>(match - texts.begin()));
  }
  return report;
}

}  // namespace host::test
