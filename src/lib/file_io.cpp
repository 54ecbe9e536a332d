/*
 * Opens, reads, writes and replaces files through POSIX calls, reporting failures as values: a
 * Result, or errno beside an empty descriptor. UniqueFd owns what open_file returns, while
 * read_to_end, write_all and flush_to_storage only borrow the raw number and leave closing to the
 * owner. replace_file chains these pieces, asking its FaultPoint before each step, and ends with
 * the rename that puts the new bytes in place. Callers of open_file must read errno before another
 * call can change it.
 */
#include "lib/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/os_error.h"
#include "lib/platform/files.h"

namespace host {

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() { close(); }

int UniqueFd::close() {
  // Repeat calls do nothing, so the destructor after an explicit close() cannot hit a number the
  // system has since given to another file.
  if (fd_ < 0) return 0;
  // Not repeated on EINTR: the descriptor is gone either way on Linux and macOS.
  const int result = ::close(std::exchange(fd_, -1));
  return result == 0 ? 0 : errno;
}

bool is_usable_path(std::string_view path) { return path.find('\0') == std::string_view::npos; }

UniqueFd open_file(const std::string &path, int flags, mode_t mode) {
  if (!is_usable_path(path)) {
    errno = EINVAL;
    return UniqueFd();
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

Result<std::string> read_to_end(int fd) {
  std::string bytes;
  struct stat facts {};
  // The size is only a hint that saves reallocations; the loop below ends when read() returns 0,
  // whatever size was reported here.
  if (fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(facts.st_size));
  }
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    if (got == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

Result<std::optional<std::string>> read_file_if_exists(const std::string &path) {
  UniqueFd file = open_file(path, O_RDONLY);
  if (!file) {
    if (errno == ENOENT) return std::optional<std::string>();
    return os_failure(errno);
  }
  auto bytes = read_to_end(file.get());
  if (!bytes) return Failure{bytes.error()};
  return std::optional<std::string>(std::move(bytes.value()));
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    // After 4 of 10 bytes are written, the view holds the last 6 and the next pass continues
    // there.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void> flush_to_storage(int fd) {
  int result;
  do {
    result = platform::flush_to_device(fd);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return os_failure(errno);
  return {};
}

Result<void> replace_file(const std::string &path, const std::string &temporary, std::string_view bytes, Flush flush,
                          FaultPoint &faults) {
  // With a fresh FaultPoint the operations are 1 open, 2 write, 3 flush, 4 close, 5 rename;
  // without a flush, close is 3 and rename 4.
  if (faults.fails()) return os_failure(EIO);
  UniqueFd file = open_file(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!file) return os_failure(errno);
  if (faults.fails()) return os_failure(EIO);
  if (auto written = write_all(file.get(), bytes); !written) return written;
  if (flush == Flush::ToStorage) {
    if (faults.fails()) return os_failure(EIO);
    if (auto flushed = flush_to_storage(file.get()); !flushed) return flushed;
  }
  // Without a flush, close is where a file system may report a write it could not make.
  if (faults.fails()) return os_failure(EIO);
  if (const int err = file.close()) return os_failure(err);
  if (faults.fails()) return os_failure(EIO);
  // Both paths must be on one file system, or rename() fails with EXDEV.
  if (::rename(temporary.c_str(), path.c_str()) != 0) return os_failure(errno);
  return {};
}

namespace {

// 0 or an errno value. Parents are made only when the folder itself cannot be, so an existing
// folder costs one call.
int make_folder_and_parents(const std::string &path) {
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  if (errno == EEXIST) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return errno;
    return S_ISDIR(facts.st_mode) ? 0 : EEXIST;
  }
  if (errno != ENOENT) return errno;
  // For "/a/b//c" the last slash is at 5 and the last other character before it at 3, so the
  // parent is "/a/b".
  const std::size_t slash = path.find_last_not_of('/', path.find_last_of('/'));
  if (path.find_last_of('/') == std::string::npos || slash == std::string::npos) return ENOENT;
  if (const int err = make_folder_and_parents(path.substr(0, slash + 1))) return err;
  // EEXIST is fine here: another process may have made the folder in the meantime.
  if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return 0;
  return errno;
}

}  // namespace

Result<void> create_directories(const std::string &path) {
  if (!is_usable_path(path)) return os_failure(EINVAL);
  if (const int err = make_folder_and_parents(path)) return os_failure(err);
  return {};
}

}  // namespace host
