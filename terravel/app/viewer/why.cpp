/*
 * Turns a cell into a JSON explanation by replaying the compile for the block of cells around it.
 * A request looks in the kept result first, then joins or starts a background replay and waits for
 * it outside the mutex, so that other requests can be answered or turned away meanwhile. The mutex
 * guards the kept result and the running replay; the replay's own thread takes the compile lock.
 */
#include "app/viewer/why.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "core/diagnostics.h"

namespace terravel::viewer {

namespace {

// Squares lie on a fixed grid, not centred on the cell: (300, 10) gives {256, 0, 512, 256}, its
// far edges cut at the map's.
Rect square_of(int x, int y) {
  const int x0 = x / kWhySide * kWhySide, y0 = y / kWhySide * kWhySide;
  return {x0, y0, std::min(x0 + kWhySide, map_width()), std::min(y0 + kWhySide, map_height())};
}

}  // namespace

std::mutex& compile_lock() {
  static std::mutex lock;
  return lock;
}

WhyService::~WhyService() {
  // A replay still running uses nothing of the service's but its result.
  if (running_.valid()) running_.wait();
}

std::string WhyService::answer_of(const Done& done, int x, int y) const {
  if (!done.explanation) {
    std::string error = done.error;
    error.erase(0, error.find_first_not_of('\n'));
    return "{\"error\": " + json_string(error) + "}\n";
  }
  const Explanation& e = *done.explanation;
  std::string notes = "[";
  for (const std::string& note : e.notes())
    notes += (notes.size() > 1 ? ", " : "") + json_string(note);
  return "{\"root\": " + json_string(e.root().generic_string()) + ", \"notes\": " + notes +
         "],\n \"explanation\": " + explained_json(e.cell(x, y), e.made()) + "}\n";
}

const WhyService::Done* WhyService::kept_for(int x, int y) {
  if (!kept_) return nullptr;
  if (kept_->made != print_file(kWorldStateFile)) {
    kept_.reset();  // compiled again since
    return nullptr;
  }
  return kept_->explanation->target().contains(x, y) ? &*kept_ : nullptr;
}

std::optional<std::string> WhyService::kept(int x, int y) {
  std::lock_guard lock(mutex_);
  if (const Done* done = kept_for(x, y)) return answer_of(*done, x, y);
  return std::nullopt;
}

WhyService::Answer WhyService::explain(int x, int y) {
  std::shared_future<Done> running;
  {
    std::lock_guard lock(mutex_);
    if (const Done* done = kept_for(x, y)) return {Status::ready, answer_of(*done, x, y)};
    const bool idle = !running_.valid() ||
                      running_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    // A cell inside the running square passes on and shares that replay's result.
    if (!idle && !running_square_.contains(x, y)) return {Status::busy, {}};
    if (idle) {
      running_square_ = square_of(x, y);
      running_ = std::async(std::launch::async, [square = running_square_] {
                   Done done;
                   // Taken before waiting for the lock: if a compile changes the state file
                   // meanwhile, the prints differ and kept_for drops the result.
                   done.made = print_file(kWorldStateFile);
                   const std::lock_guard alone(compile_lock());
                   try {
                     std::vector<std::string> notes;
                     done.explanation = std::make_shared<const Explanation>(square, notes);
                   } catch (const std::exception& e) {
                     done.error = e.what();
                   }
                   return done;
                 }).share();
    }
    running = running_;
  }
  if (running.wait_for(wait_) != std::future_status::ready) return {Status::timed_out, {}};
  const Done& done = running.get();
  std::lock_guard lock(mutex_);
  // A failed replay is not kept, so kept_for can dereference the explanation unchecked.
  if (done.explanation) kept_ = done;
  return {Status::ready, answer_of(done, x, y)};
}

}  // namespace terravel::viewer
