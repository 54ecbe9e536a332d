/*
 * Turns launch arguments and file addresses into PDF paths and queues them until a command
 * collects them. pdf_paths_from_args and pdf_paths_from_urls convert to lossy UTF-8 before
 * testing, so the text they test is the text they return; only the former looks at the disk.
 * queue_opened_files then puts paths into PendingFiles and signals, and take_pending_files empties
 * that queue.
 */
#include "lib/intake.h"

#include <sys/stat.h>

#include <optional>

#include "lib/file_io.h"
#include "lib/utf8.h"

namespace host {
namespace {

// lower must already be in lower case, since only text is folded; bytes outside A-Z must match
// exactly.
bool equals_ascii_case_insensitive(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// The last component of a path, trailing "/" and "." components ignored; empty when there is none.
std::string_view last_component(std::string_view path) {
  // For "/a/b.pdf/./" the first pass finds "." and drops it, and the second finds "b.pdf"; a path
  // of slashes alone ends with an empty name.
  for (;;) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name != ".") return name;
    path.remove_suffix(1);
  }
}

bool is_existing_regular_file(const std::string &path) {
  struct stat facts {};
  return is_usable_path(path) && ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "%20" gives 2 * 16 + 0 = 32, a space; a "%" without two hex digits after it is copied as it
    // stands. Decoded bytes are not scanned again, so "%2520" becomes "%20".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

// The local path a file address names, still percent-encoded; nullopt for any other address.
std::optional<std::string_view> file_url_path(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || !equals_ascii_case_insensitive(url.substr(0, colon), "file")) {
    return std::nullopt;
  }
  std::string_view rest = url.substr(colon + 1);
  // Cut before decoding, so an encoded "%23" or "%3F" stays part of the file name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t path_start = std::min(rest.find('/'), rest.size());
    const std::string_view host = rest.substr(0, path_start);
    if (!host.empty() && !equals_ascii_case_insensitive(host, "localhost")) return std::nullopt;
    rest.remove_prefix(path_start);
  }
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  return rest;
}

}  // namespace

bool has_pdf_extension(std::string_view path) {
  const std::string_view name = last_component(path);
  if (name.empty() || name == "..") return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return equals_ascii_case_insensitive(name.substr(dot + 1), "pdf");
}

std::vector<std::string> pdf_paths_from_args(const std::vector<std::string> &args, std::string_view working_dir) {
  const std::string folder = lossy_utf8(working_dir);
  const bool needs_slash = !folder.empty() && folder.back() != '/';
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string path = lossy_utf8(args[i]);
    if (path.empty() || path[0] != '/') path = folder + (needs_slash ? "/" : "") + path;
    if (has_pdf_extension(path) && is_existing_regular_file(path)) paths.push_back(std::move(path));
  }
  return paths;
}

std::vector<std::string> pdf_paths_from_urls(const std::vector<std::string> &urls) {
  std::vector<std::string> paths;
  for (const std::string &url : urls) {
    const auto encoded = file_url_path(url);
    if (!encoded) continue;
    // Decoding comes first because one character may span several escapes: "%C3%A9" is valid UTF-8
    // only as both bytes together.
    std::string path = lossy_utf8(percent_decode(*encoded));
    if (has_pdf_extension(path)) paths.push_back(std::move(path));
  }
  return paths;
}

void queue_opened_files(PendingFiles &pending, const std::vector<std::string> &paths,
                        const std::function<void()> &emit_open_files) {
  if (paths.empty()) return;
  // Queued before the signal, so that a receiver which takes the files at once finds them.
  pending.append(paths);
  if (emit_open_files) emit_open_files();
}

nlohmann::json take_pending_files(PendingFiles &pending) { return nlohmann::json(pending.take()); }

}  // namespace host
