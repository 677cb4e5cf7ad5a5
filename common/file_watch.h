#pragma once

// Waiting for files to change, behind one small interface: file_watch_inotify.cpp
// asks Linux to tell, file_watch_poll.cpp looks at the files' status every
// little while on every other system.

#include <filesystem>
#include <memory>
#include <vector>

namespace common {

// Watches a fixed list of files. A file counts as changed when it is written,
// created, removed, or replaced by a rename (as editors save); the folders
// that hold them are watched, so a file that is missing when the watch starts
// is seen when it appears.
class FileWatch {
 public:
  explicit FileWatch(std::vector<std::filesystem::path> files);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Waits up to `timeout_ms` milliseconds for a change and returns the files
  // that changed since the last call, each once, in the order of the list;
  // empty when none did in that time.
  std::vector<std::filesystem::path> wait(int timeout_ms);

  // Whether every write of a watched file seen so far has ended with the file
  // closed, removed or renamed into place: no writer is known to be at work.
  // False where the system cannot tell (the polling form).
  bool writers_done() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace common
