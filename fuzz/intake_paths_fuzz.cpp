// The intake's path functions: any arguments, working directory and file addresses. Kept paths are
// UTF-8 text with a PDF extension; paths from arguments name existing regular files, in argument
// order. Arguments are confined to the sandbox: absolute ones are moved under it.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "lib/intake.h"
#include "lib/utf8.h"
#include "sandbox.h"

namespace {

// A few names for the arguments to find: files, a folder and a pipe that look like PDFs.
const std::string &prepared_sandbox() {
  static const std::string &home = [] () -> const std::string & {
    const std::string &folder = host::fuzz::sandbox();
    for (const char *name : {"a.pdf", "B.PDF", "c.txt", "sub/d.pdf", "é.pdf"}) {
      std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
      std::ofstream(folder + "/" + name) << "%PDF-1.4";
    }
    std::filesystem::create_directories(folder + "/folder.pdf");
    mkfifo((folder + "/pipe.pdf").c_str(), 0600);
    return folder;
  }();
  return home;
}

void check_paths(const std::vector<std::string> &paths) {
  for (const std::string &path : paths) {
    FUZZ_EXPECT(host::has_pdf_extension(path));
    FUZZ_EXPECT(host::is_valid_utf8(path));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string &home = prepared_sandbox();
  FuzzedDataProvider input(data, size);

  std::string working_dir;  // empty: a launch that could not tell its folder
  if (input.ConsumeBool()) working_dir = home + "/" + input.ConsumeRandomLengthString(20);
  std::vector<std::string> args{"chaekpyeolchim"};
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 6);
  for (std::size_t i = 0; i < count; ++i) {
    std::string arg = input.ConsumeRandomLengthString(40);
    if (!arg.empty() && arg[0] == '/') arg = home + arg;
    args.push_back(std::move(arg));
  }
  std::vector<std::string> urls;
  while (input.remaining_bytes() > 0) urls.push_back(input.ConsumeRandomLengthString(60));

  for (const std::string &arg : args) host::has_pdf_extension(arg);
  const auto from_args = host::pdf_paths_from_args(args, working_dir);
  check_paths(from_args);
  FUZZ_EXPECT(from_args.size() < args.size());
  for (const std::string &path : from_args) {
    struct stat facts {};
    FUZZ_EXPECT(::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode));
  }
  const auto from_urls = host::pdf_paths_from_urls(urls);
  check_paths(from_urls);
  FUZZ_EXPECT(from_urls.size() <= urls.size());
  for (const std::string &path : from_urls) FUZZ_EXPECT(!path.empty() && path[0] == '/');
  return 0;
}
