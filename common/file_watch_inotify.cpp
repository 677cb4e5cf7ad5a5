/*
 * Turns inotify events on the folders holding the watched files into two flags per file. The
 * constructor sets up the watches; wait() sleeps in poll, drains the queue through read_events()
 * and note(), then hands out and clears the changed flags. The writing flags outlast that call,
 * and writers_done() answers from them, so its answer is as fresh as the last wait() that read
 * events.
 */
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "common/file_watch.h"

namespace common {

namespace fs = std::filesystem;

struct FileWatch::State {
  // Index i stands for the same file in files, changed and writing.
  std::vector<fs::path> files;
  std::vector<char> changed;
  std::vector<char> writing;  // opened for writing and not yet closed
  int fd = -1;
  std::map<int, fs::path> folders;  // watch descriptor -> folder

  // A file of the list is `name` in the folder of watch `wd`.
  void note(int wd, const char* name, std::uint32_t mask) {
    const auto folder = folders.find(wd);
    if (folder == folders.end()) return;
    for (std::size_t i = 0; i < files.size(); ++i)
      if (files[i].parent_path() == folder->second && files[i].filename() == name) {
        changed[i] = 1;
        // A save in place brings IN_MODIFY, then IN_CLOSE_WRITE, so the flag goes to 1 and back to
        // 0.
        if (mask & (IN_CREATE | IN_MODIFY)) writing[i] = 1;
        if (mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE)) writing[i] = 0;
      }
  }

  void read_events() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      // The descriptor is non-blocking: once the queue is empty, read fails and the loop ends
      // instead of hanging.
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) note(event->wd, event->name, event->mask);
        // Records vary in length, as len counts the bytes of the name behind the fixed part.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
};

FileWatch::FileWatch(std::vector<fs::path> files) : state_(std::make_unique<State>()) {
  State& s = *state_;
  // note() compares parent paths with the stored folders, so both must come from the same
  // absolute, normalised form.
  for (fs::path& f : files) f = fs::absolute(f).lexically_normal();
  s.files = std::move(files);
  s.changed.assign(s.files.size(), 0);
  s.writing.assign(s.files.size(), 0);
  s.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (s.fd < 0) return;
  const std::uint32_t mask =
      IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM;
  for (const fs::path& f : s.files) {
    const fs::path folder = f.parent_path();
    // Files sharing a folder get the same descriptor back, so the map keeps one entry for them.
    const int wd = inotify_add_watch(s.fd, folder.c_str(), mask);
    if (wd >= 0) s.folders[wd] = folder;
  }
}

FileWatch::~FileWatch() {
  if (state_->fd >= 0) ::close(state_->fd);
}

std::vector<fs::path> FileWatch::wait(int timeout_ms) {
  State& s = *state_;
  std::vector<fs::path> out;
  // Without inotify the call still sleeps for the timeout, so a caller's loop does not spin.
  if (s.fd < 0) {
    ::poll(nullptr, 0, timeout_ms);
    return out;
  }
  pollfd p{s.fd, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) > 0) s.read_events();
  for (std::size_t i = 0; i < s.files.size(); ++i)
    if (std::exchange(s.changed[i], 0)) out.push_back(s.files[i]);
  return out;
}

bool FileWatch::writers_done() const {
  const State& s = *state_;
  return s.fd >= 0 && std::find(s.writing.begin(), s.writing.end(), 1) == s.writing.end();
}

}  // namespace common
