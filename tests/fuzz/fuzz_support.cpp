/*
 * Gives readers that take a path real files to read, and cuts one input into several. put_file
 * builds on private_dir, which makes the folder on the first call and registers its removal at
 * exit. Failing to make the folder or write a file aborts.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fuzz {

namespace {

std::filesystem::path make_private_dir() {
  // RAM-backed storage where there is some: a fuzzer writes files thousands of
  // times a second.
  std::string base = "/dev/shm";
  std::error_code ec;
  if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0)
    base = std::filesystem::temp_directory_path().string();
  // mkdtemp replaces the X's in place, so the returned pattern is the folder's real name.
  std::string pattern = base + "/terravel-fuzz-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("fuzz: cannot create a private folder");
    std::abort();
  }
  return pattern;
}

std::filesystem::path g_dir;

void remove_private_dir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

}  // namespace

const std::filesystem::path& private_dir() {
  if (g_dir.empty()) {
    g_dir = make_private_dir();
    std::atexit(remove_private_dir);
  }
  return g_dir;
}

std::filesystem::path put_file(std::string_view name, std::string_view bytes) {
  std::filesystem::path path = private_dir() / name;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test below also catches a write that fails late, as on a
  // full disk.
  out.close();
  if (!out) {
    std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
    std::abort();
  }
  return path;
}

std::vector<std::string_view> split_parts(std::string_view input, std::size_t count) {
  std::vector<std::string_view> parts(count);
  for (std::size_t i = 0; i < count; ++i) {
    // With count 2, "a\n=====\nb" gives end 1, and dropping 1 + 7 characters leaves "b".
    const std::size_t end = i + 1 < count ? input.find(kSeparator) : std::string_view::npos;
    parts[i] = input.substr(0, end);
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + kSeparator.size());
  }
  return parts;
}

}  // namespace fuzz
