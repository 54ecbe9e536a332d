// The cover key rule: any header value. Exactly 8 to 64 hex digits pass; a passing key names a file
// inside covers/ and gives back what was stored under it; a failing key touches nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "lib/cover_store.h"
#include "sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string &home = host::fuzz::sandbox();
  FuzzedDataProvider input(data, size);
  const std::string key = input.ConsumeRandomLengthString(100);
  const host::Bytes body = input.ConsumeRemainingBytes<std::uint8_t>();

  const bool hex = std::all_of(key.begin(), key.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  const bool valid = host::is_valid_cover_key(key);
  FUZZ_EXPECT(valid == (hex && key.size() >= 8 && key.size() <= 64));

  const auto saved = host::cover_save(key, body);
  const auto loaded = host::cover_load(key);
  FUZZ_EXPECT(bool(saved) == valid && bool(loaded) == valid);
  if (!valid) {
    FUZZ_EXPECT(saved.error() == "잘못된 표지 키" && loaded.error() == "잘못된 표지 키");
    return 0;
  }
  FUZZ_EXPECT(loaded.value() == body);
  const std::filesystem::path stored = std::filesystem::path(home) / "app.chaekpyeolchim.desktop/covers" / (key + ".jpg");
  FUZZ_EXPECT(std::filesystem::is_regular_file(stored));
  std::filesystem::remove(stored);
  return 0;
}
