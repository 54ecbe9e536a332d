// Crash safety of library.json at full strength: 1,000 SIGKILLs of a child in the middle of saves of
// texts from a few bytes to 8 MiB. Prints the kills and every kill after which library.json was not
// one complete saved text. Exit status 1 when there was such a finding.
#include <cstdio>
#include <cstdlib>

#include "save_kills.h"
#include "support.h"

int main(int argc, char **argv) {
  const int kills = argc > 1 ? std::atoi(argv[1]) : 1000;
  host::test::TempDir home;
  host::test::ScopedEnv data_home("XDG_DATA_HOME", home.path());
  const auto texts = host::test::saved_texts(8);
  const host::test::KillReport report = host::test::kill_saving_children(texts, kills, 20261216);
  for (const auto &finding : report.findings) std::printf("finding: %s\n", finding.c_str());
  std::printf("save_kill_bench: %d kills, %zu texts (%zu to %zu bytes), %d before the first save, %zu of the texts found after kills, %zu findings\n",
              report.kills, texts.size(), texts.front().size(), texts.back().size(), report.before_first_save,
              report.texts_seen.size(), report.findings.size());
  return report.findings.empty() ? 0 : 1;
}
