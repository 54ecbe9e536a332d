// src/lib/intake.h — files opened from outside the window: the launch's command line, a later
// launch's handoff and the operating system's open-documents event all end in PendingFiles.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/state.h"

namespace host {

// True when the path's file name ends in a three-letter "pdf" extension, ASCII case ignored
// (Book.PDF, ..pdf). Not for ".pdf", "book.pdf.zip", "book." or a path whose last component is "..".
bool has_pdf_extension(std::string_view path);

// The PDF paths among args (program path first, skipped), in order, as lossy UTF-8 text. Arguments
// not starting with "/" are joined to the launch's working directory; when that is empty (it could
// not be told) they stay relative. A path is kept when it has a PDF extension and names an existing
// regular file (links followed; relative paths are tested against the process's current directory).
std::vector<std::string> pdf_paths_from_args(const std::vector<std::string> &args, std::string_view working_dir);

// The PDF paths named by file addresses ("file:///a/b%20c.pdf", "file://localhost/…"), in order,
// percent-decoded and as lossy UTF-8 text. Other schemes and other hosts are dropped. No
// existence test.
std::vector<std::string> pdf_paths_from_urls(const std::vector<std::string> &urls);

// Appends the paths to PendingFiles as one step, then calls emit_open_files (after the lock is
// released; also when a poisoned lock dropped the paths). Does nothing for an empty list.
void queue_opened_files(PendingFiles &pending, const std::vector<std::string> &paths,
                        const std::function<void()> &emit_open_files);

// The command take_pending_files: the queued paths as a JSON array, oldest first, leaving the
// queue empty. Never fails; [] when nothing waits or the queue's lock is poisoned.
nlohmann::json take_pending_files(PendingFiles &pending);

}  // namespace host
