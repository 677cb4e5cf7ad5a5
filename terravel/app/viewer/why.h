#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/compile/world_state.h"
#include "app/tools/explain.h"

namespace terravel::viewer {

// The panel's "why": explain's traced replay of the world in the current
// folder, off the request threads and one at a time. A replay traces the
// kWhySide x kWhySide square of cells around the one asked about and keeps
// it, so that the clicks nearby answer at once, until the world is compiled
// again (its state file changes).
inline constexpr int kWhySide = 256;

// A compile and a replay both take the process's console, its sink of
// findings and its trouble flag for themselves: under view --watch a rebuild
// and a replay hold this lock, so that one never runs while the other does.
std::mutex& compile_lock();

class WhyService {
 public:
  enum class Status { ready, busy, timed_out };
  struct Answer {
    Status status = Status::ready;
    std::string json;  // when ready
  };

  explicit WhyService(std::chrono::milliseconds wait = std::chrono::seconds(20)) : wait_(wait) {}
  ~WhyService();

  // The explanation of cell (x, y) as JSON (see docs/viewer.md): at once when
  // the kept square holds it; else after a replay of its square, waiting at
  // most `wait`. Busy when a replay of another square is running.
  Answer explain(int x, int y);
  // The explanation when the kept square holds the cell, without a replay.
  std::optional<std::string> kept(int x, int y);

 private:
  struct Done {
    std::shared_ptr<const Explanation> explanation;
    std::string error;  // what stopped the replay ("" when it ran)
    FilePrint made;     // the state file as the replay began
  };
  std::string answer_of(const Done& done, int x, int y) const;
  // The kept square for cell (x, y), when it holds it and is not stale.
  const Done* kept_for(int x, int y);

  std::chrono::milliseconds wait_;
  std::mutex mutex_;
  std::optional<Done> kept_;
  Rect running_square_;
  std::shared_future<Done> running_;
};

}  // namespace terravel::viewer
