// src/lib/file_io.h — the POSIX file calls the commands share: an owning descriptor, and whole
// reads, whole writes, files replaced in one step and folder creation that repeat calls interrupted
// by a signal.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lib/fault_point.h"
#include "lib/result.h"

namespace host {

// Owns one file descriptor and closes it on every path.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd &operator=(UniqueFd &&other) noexcept;
  UniqueFd(const UniqueFd &) = delete;
  UniqueFd &operator=(const UniqueFd &) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now; the error of close() as an errno value, 0 when fine.
  int close();

 private:
  int fd_ = -1;
};

// A path the system can be given. Text with a NUL byte would be cut short at it and name another
// file, so it names none: such paths fail with EINVAL.
bool is_usable_path(std::string_view path);

// open() with O_CLOEXEC and O_NONBLOCK, repeated on EINTR: a pipe or device at the path fails or
// reads empty instead of holding the caller forever (regular files ignore O_NONBLOCK). On failure
// the descriptor is empty and errno is set.
UniqueFd open_file(const std::string &path, int flags, mode_t mode = 0);

// Reads from the current position to the end of the file.
Result<std::string> read_to_end(int fd);

// Reads the whole file; nullopt when it (or a folder on the way) does not exist.
Result<std::optional<std::string>> read_file_if_exists(const std::string &path);

// Writes every byte, continuing after partial writes.
Result<void> write_all(int fd, std::string_view bytes);

// Flushes the file to stable storage: F_FULLFSYNC under __APPLE__ (fsync leaves the data in the
// drive's cache there), fsync elsewhere.
Result<void> flush_to_storage(int fd);

enum class Flush { No, ToStorage };

// Replaces path whole: writes bytes to temporary (created or truncated, mode 0666 before the
// umask), flushes it to stable storage when asked, closes it and renames it over path, so that path
// holds either its previous bytes or all of the new ones. Each step is one of faults' operations.
// On failure the temporary file stays, for the caller to remove or to reuse.
Result<void> replace_file(const std::string &path, const std::string &temporary, std::string_view bytes, Flush flush,
                          FaultPoint &faults);

// Creates the folder and every missing parent (mode 0777 before the umask); existing folders are fine.
Result<void> create_directories(const std::string &path);

}  // namespace host
