/*
 * Finds changes by comparing each file's present status with the one remembered from the look
 * before. The constructor takes the first looks, so a change made before the first wait() is
 * noticed too. Each wait() looks at the whole list before it sleeps, and returns after the first
 * round that finds a difference.
 */
#include <chrono>
#include <cstddef>
#include <thread>
#include <utility>

#include "common/file_watch.h"
#include "common/platform.h"

namespace common {

namespace fs = std::filesystem;

namespace {

// What a look at a file sees: a file that is written, replaced or removed
// shows another size, change time or identity.
struct Look {
  bool exists = false;
  FileStatus status;
  bool operator==(const Look& o) const {
    return exists == o.exists && status.size == o.status.size &&
           status.changed == o.status.changed && status.identity == o.status.identity;
  }
};

Look look_at(const fs::path& file) {
  Look look;
  look.exists = !file_status(file, look.status);
  return look;
}

constexpr int kPollMs = 100;

}  // namespace

struct FileWatch::State {
  std::vector<fs::path> files;
  std::vector<Look> seen;
};

FileWatch::FileWatch(std::vector<fs::path> files) : state_(std::make_unique<State>()) {
  state_->files = std::move(files);
  for (const fs::path& f : state_->files) state_->seen.push_back(look_at(f));
}

FileWatch::~FileWatch() = default;

std::vector<fs::path> FileWatch::wait(int timeout_ms) {
  State& s = *state_;
  std::vector<fs::path> out;
  // Only the sleeps are counted: with a timeout of 250, rounds run at 0, 100, 200 and 300, and the
  // last returns empty.
  for (int waited = 0;; waited += kPollMs) {
    for (std::size_t i = 0; i < s.files.size(); ++i) {
      Look now = look_at(s.files[i]);
      if (now == s.seen[i]) continue;
      // Remembering the new look keeps the same change from being reported again.
      s.seen[i] = now;
      out.push_back(s.files[i]);
    }
    if (!out.empty() || waited >= timeout_ms) return out;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

bool FileWatch::writers_done() const { return false; }

}  // namespace common
