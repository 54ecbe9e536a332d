#include "lib/book_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "lib/file_io.h"
#include "lib/intake.h"
#include "lib/os_error.h"
#include "lib/platform/files.h"
#include "lib/utf8.h"

namespace host {
namespace {

std::uint64_t milliseconds_since_epoch(const timespec &time) {
  if (time.tv_nsec < 0 || time.tv_nsec > 999'999'999 || time.tv_sec < 0) return 0;
  const auto seconds = static_cast<std::uint64_t>(time.tv_sec);
  const auto millis = static_cast<std::uint64_t>(time.tv_nsec / 1'000'000);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (seconds > (kMax - millis) / 1000) return kMax;
  return seconds * 1000 + millis;
}

struct DirCloser {
  void operator()(DIR *dir) const { closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// The folder scan of list_pdfs. Folders are opened relative to their parent's open descriptor and
// never through a link, so a tree that changes while it is walked cannot lead outside it.
class PdfScan {
 public:
  std::vector<std::string> found;

  // Folder F at depth d: its own PDFs first, then its subfolders in listing order.
  void walk(int folder_fd, const std::string &folder_path, int depth) {
    std::vector<std::string> subfolders;  // raw names: they are opened, not shown
    if (!take_entries(folder_fd, folder_path, depth, subfolders)) return;
    for (const std::string &name : subfolders) {
      if (found.size() >= kListPdfsCap) return;
      int fd;
      do {
        fd = openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) continue;  // gone, replaced by a link, or not listable: contributes nothing
      UniqueFd subfolder(fd);
      walk(subfolder.get(), join(folder_path, name), depth + 1);
    }
  }

 private:
  // Adds the folder's PDFs and notes its subfolders; false when the cap stopped it part-way.
  bool take_entries(int folder_fd, const std::string &folder_path, int depth, std::vector<std::string> &subfolders) {
    // fdopendir takes over the descriptor it is given; folder_fd stays open for the subfolders.
    const int listing_fd = fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
    if (listing_fd < 0) return true;
    UniqueDir listing(fdopendir(listing_fd));
    if (!listing) {
      ::close(listing_fd);
      return true;
    }
    while (const dirent *entry = readdir(listing.get())) {
      if (found.size() >= kListPdfsCap) return false;
      const std::string_view name = entry->d_name;
      if (name.empty() || name[0] == '.') continue;  // hidden, and "." and ".."
      const unsigned char type = entry_type(folder_fd, *entry);
      if (type == DT_REG && has_pdf_extension(name)) {
        found.push_back(lossy_utf8(join(folder_path, name)));
      } else if (type == DT_DIR && depth < kListPdfsDepth) {
        subfolders.emplace_back(name);
      }
    }
    return true;
  }

  // The entry's own type, links not followed; DT_UNKNOWN when it cannot be told.
  static unsigned char entry_type(int folder_fd, const dirent &entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type;
    struct stat facts {};
    if (fstatat(folder_fd, entry.d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISREG(facts.st_mode)) return DT_REG;
    if (S_ISDIR(facts.st_mode)) return DT_DIR;
    return DT_UNKNOWN;
  }

  static std::string join(const std::string &folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
  }
};

}  // namespace

Result<nlohmann::ordered_json> file_info(const std::string &path) {
  struct stat facts {};
  if (!is_usable_path(path)) return os_failure(EINVAL);
  if (::stat(path.c_str(), &facts) != 0) return os_failure(errno);
  if (!S_ISREG(facts.st_mode)) return Failure{"파일이 아닙니다: " + path};
  nlohmann::ordered_json info = nlohmann::ordered_json::object();
  info["size"] = static_cast<std::uint64_t>(facts.st_size);
  info["modifiedMs"] = milliseconds_since_epoch(platform::modification_time(facts));
  return info;
}

Result<std::size_t> read_range_into(const std::string &path, std::uint64_t offset, std::uint64_t length,
                                    const std::function<std::uint8_t *(std::size_t)> &buffer_for) {
  UniqueFd file = open_file(path, O_RDONLY);
  if (!file) return os_failure(errno);
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return os_failure(EINVAL);
  if (lseek(file.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return os_failure(errno);

  std::uint64_t wanted = std::min(length, kReadRangeCap);
  // A regular file cannot give more than it holds now, so the buffer need not be bigger.
  struct stat facts {};
  if (fstat(file.get(), &facts) == 0 && S_ISREG(facts.st_mode)) {
    const auto size = static_cast<std::uint64_t>(facts.st_size);
    wanted = std::min(wanted, offset < size ? size - offset : 0);
  }
  const auto room = static_cast<std::size_t>(wanted);
  std::uint8_t *buffer = buffer_for(room);
  std::size_t filled = 0;
  while (filled < room) {
    const ssize_t got = ::read(file.get(), buffer + filled, room - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

Result<Bytes> read_range(const std::string &path, std::uint64_t offset, std::uint64_t length) {
  Bytes bytes;
  auto filled = read_range_into(path, offset, length, [&bytes](std::size_t room) {
    bytes.resize(room);
    return bytes.data();
  });
  if (!filled) return Failure{filled.error()};
  bytes.resize(filled.value());
  return bytes;
}

Result<nlohmann::json> list_pdfs(const std::string &directory) {
  const Failure not_a_folder{"폴더가 아닙니다: " + directory};
  UniqueFd folder = open_file(directory, O_RDONLY | O_DIRECTORY);
  if (!folder) {
    // A folder that exists but cannot be opened is still a folder: it contributes nothing.
    struct stat facts {};
    if (is_usable_path(directory) && ::stat(directory.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode)) {
      return nlohmann::json::array();
    }
    return not_a_folder;
  }
  PdfScan scan;
  scan.walk(folder.get(), directory, 0);
  std::stable_sort(scan.found.begin(), scan.found.end());
  return nlohmann::json(std::move(scan.found));
}

}  // namespace host
