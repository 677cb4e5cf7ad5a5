/*
 * Tells from the kind of a path, before anything opens it, whether it can serve as an input, and
 * warns when it cannot.
 */
#include "core/input_file.h"

#include "common/platform.h"
#include "core/errors.h"

namespace terravel {

std::string what_is_not_a_file(const std::filesystem::path& path) {
  common::FileStatus status;
  // A failed status query gives no objection: input_is_file then returns true without a warning,
  // and the failure is left to the caller's open.
  if (common::file_status(path, status)) return "";
  return what_is_not_a_file(status.kind);
}

std::string what_is_not_a_file(common::FileKind kind) {
  using common::FileKind;
  switch (kind) {
    case FileKind::regular:
      return "";
    case FileKind::folder:
      return "a folder";
    case FileKind::fifo:
      return "a FIFO";
    case FileKind::device:
      return "a device";
    case FileKind::socket:
      return "a socket";
    default:
      return "not a file";
  }
}

bool input_is_file(const std::filesystem::path& path) {
  const std::string what = what_is_not_a_file(path);
  if (what.empty()) return true;
  warn(common::path_utf8(path) + " is " + what + ", not a file: it is not read");
  return false;
}

}  // namespace terravel
