#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "common/file_watch.h"
#include "common/platform.h"

namespace common {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMask = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_TO |
                                IN_MOVED_FROM | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// How many links one after the other are followed to a file's target.
constexpr int kLinkHops = 16;

// The file and, when it is a symbolic link, every link on the way to its
// target and the target itself: a save of any of them changes the file.
std::vector<fs::path> names_of(const fs::path& file) {
  std::vector<fs::path> names = {file};
  fs::path at = file;
  for (int hop = 0; hop < kLinkHops; ++hop) {
    const std::optional<fs::path> link = link_target(at);
    if (!link) break;
    at = (link->is_absolute() ? *link : at.parent_path() / *link).lexically_normal();
    if (std::find(names.begin(), names.end(), at) != names.end()) break;
    names.push_back(at);
  }
  return names;
}

}  // namespace

struct FileWatch::State {
  std::vector<fs::path> files;
  std::vector<std::vector<fs::path>> names;  // of each file: see names_of
  std::vector<char> changed;
  std::vector<char> writing;  // opened for writing and not yet closed
  int fd = -1;
  std::map<int, fs::path> folders;  // watch descriptor -> folder
  std::map<fs::path, int> watches;  // folder -> watch descriptor
  // A folder appeared, went or was replaced, or a link may point elsewhere:
  // the watches are set again before the next wait.
  bool look_again = true;

  void mark_folder(const fs::path& folder) {
    for (std::size_t i = 0; i < files.size(); ++i)
      for (const fs::path& n : names[i])
        if (n.parent_path() == folder) changed[i] = 1;
  }

  // Watches the folder of every name; a folder that is missing, the nearest
  // folder above it that is there (where it will be made). A folder that is
  // replaced or removed tells so itself, and is looked for again. A folder
  // that is now another one than before (replaced, created) changes all its
  // files.
  void set_watches() {
    look_again = false;
    std::set<fs::path> wanted;
    for (std::size_t i = 0; i < files.size(); ++i) {
      names[i] = names_of(files[i]);
      for (const fs::path& n : names[i]) {
        fs::path folder = n.parent_path();
        wanted.insert(folder);
        std::error_code ec;
        while (!fs::is_directory(folder, ec) && folder.has_relative_path()) {
          folder = folder.parent_path();
          wanted.insert(folder);
        }
      }
    }
    for (const fs::path& folder : wanted) {
      const int wd = inotify_add_watch(fd, folder.c_str(), kMask | IN_ONLYDIR);
      const auto known = watches.find(folder);
      const int old = known == watches.end() ? -1 : known->second;
      if (wd == old) continue;
      if (old >= 0) {
        // Still the watch of the folder's old self, moved away: not this folder any more.
        if (folders.erase(old) && std::none_of(watches.begin(), watches.end(), [&](const auto& w) {
              return w.second == old && w.first != folder;
            }))
          inotify_rm_watch(fd, old);
        watches.erase(folder);
      }
      if (wd >= 0) {
        folders[wd] = folder;
        watches[folder] = wd;
      }
      mark_folder(folder);
    }
  }

  // A file of the list is `name` in the folder of watch `wd`.
  void note(int wd, const char* name, std::uint32_t mask) {
    const auto folder = folders.find(wd);
    if (folder == folders.end()) return;
    if (mask & IN_ISDIR) look_again = true;
    for (std::size_t i = 0; i < files.size(); ++i)
      for (const fs::path& n : names[i])
        if (n.parent_path() == folder->second && n.filename() == name) {
          changed[i] = 1;
          if (n != files[i] || names[i].size() > 1) look_again = true;  // a link or its target
          if (mask & (IN_CREATE | IN_MODIFY)) writing[i] = 1;
          if (mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE)) writing[i] = 0;
        }
  }

  void read_events() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW))
          look_again = true;
        if (event->mask & IN_Q_OVERFLOW) std::fill(changed.begin(), changed.end(), 1);
        if (event->len > 0) note(event->wd, event->name, event->mask);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
};

FileWatch::FileWatch(std::vector<fs::path> files) : state_(std::make_unique<State>()) {
  State& s = *state_;
  for (fs::path& f : files) f = fs::absolute(f).lexically_normal();
  s.files = std::move(files);
  s.names.resize(s.files.size());
  s.changed.assign(s.files.size(), 0);
  s.writing.assign(s.files.size(), 0);
  s.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (s.fd < 0) return;
  s.set_watches();
  std::fill(s.changed.begin(), s.changed.end(), 0);  // what is there at the start is no change
}

FileWatch::~FileWatch() {
  if (state_->fd >= 0) ::close(state_->fd);
}

std::vector<fs::path> FileWatch::wait(int timeout_ms) {
  State& s = *state_;
  std::vector<fs::path> out;
  if (s.fd < 0) {
    ::poll(nullptr, 0, timeout_ms);
    return out;
  }
  // Events of other files in the watched folders (the world's outputs, an
  // editor's backups) wake the poll too: it waits on for the rest of the time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{s.fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) > 0)
      s.read_events();
    if (s.look_again) {
      s.set_watches();
      s.read_events();  // of a folder made and filled meanwhile
      if (s.look_again) s.set_watches();
    }
    for (std::size_t i = 0; i < s.files.size(); ++i)
      if (std::exchange(s.changed[i], 0)) out.push_back(s.files[i]);
    if (!out.empty() || std::chrono::steady_clock::now() >= deadline) return out;
  }
}

bool FileWatch::writers_done() const {
  const State& s = *state_;
  return s.fd >= 0 && std::find(s.writing.begin(), s.writing.end(), 1) == s.writing.end();
}

}  // namespace common
