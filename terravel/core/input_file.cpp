#include "core/input_file.h"

#include <sys/stat.h>

#include "core/errors.h"

namespace terravel {

std::string what_is_not_a_file(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "not a file";
}

bool input_is_file(const std::filesystem::path& path) {
  const std::string what = what_is_not_a_file(path);
  if (what.empty()) return true;
  warn(path.string() + " is " + what + ", not a file: it is not read");
  return false;
}

}  // namespace terravel
