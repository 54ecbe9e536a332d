#include "lib/cover_store.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "lib/app_dirs.h"
#include "lib/file_io.h"
#include "lib/os_error.h"

namespace host {
namespace {

const Failure kBadKey{"잘못된 표지 키"};

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool is_valid_cover_key(std::string_view key) {
  if (key.size() < 8 || key.size() > 64) return false;
  for (const char c : key) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

Result<Bytes> cover_load(std::string_view key) {
  if (!is_valid_cover_key(key)) return kBadKey;
  auto folder = app_data_dir();
  if (!folder) return Failure{folder.error()};
  const std::string path = (folder.value() / "covers" / (std::string(key) + ".jpg")).string();
  auto stored = read_file_if_exists(path);
  if (!stored) return Failure{stored.error()};
  if (!stored.value()) return Bytes();
  const std::string &bytes = *stored.value();
  return Bytes(bytes.begin(), bytes.end());
}

Result<nlohmann::json> cover_save(std::optional<std::string_view> key, std::span<const std::uint8_t> body,
                                  int fail_operation) {
  // The key rule admits only hex digits, so a header value with anything but visible ASCII fails it.
  if (!key || !is_valid_cover_key(*key)) return kBadKey;
  auto folder = app_data_dir();
  if (!folder) return Failure{folder.error()};
  const std::string covers = (folder.value() / "covers").string();
  FaultPoint faults(fail_operation);
  if (faults.fails()) return os_failure(EIO);
  if (auto created = create_directories(covers); !created) return Failure{created.error()};

  // A cover is served for as long as its book file is unchanged, so a cut-off one would stay for
  // good: it is written beside the cover and renamed over it once whole. The process id keeps a
  // second running instance off this file.
  const std::string cover = covers + "/" + std::string(*key) + ".jpg";
  const std::string temporary = cover + "." + std::to_string(::getpid()) + ".tmp";
  const std::string_view bytes(reinterpret_cast<const char *>(body.data()), body.size());
  if (auto stored = replace_file(cover, temporary, bytes, Flush::No, faults); !stored) {
    ::unlink(temporary.c_str());
    return Failure{stored.error()};
  }
  return nlohmann::json(nullptr);
}

}  // namespace host
