/*
 * Shares work between the calling thread and one second thread, or does it all on the caller when
 * the setting forbids a second. Exceptions from jobs are caught where they happen and rethrown on
 * the calling thread, since one that left a thread's function would end the process. Each thread
 * is joined before the data it uses goes away.
 */
#include "core/parallel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <utility>

#include "core/progress.h"

namespace terravel {

namespace {

bool& allowed_setting() {
  static bool allowed = [] {
    const char* setting = std::getenv("TERRAVEL_THREADS");
    if (setting && std::strcmp(setting, "1") == 0) return false;
    // An unknown core count is reported as 0 and so allows the second thread.
    return std::thread::hardware_concurrency() != 1;
  }();
  return allowed;
}

}  // namespace

bool second_thread_allowed() { return allowed_setting(); }

void allow_second_thread(bool allowed) { allowed_setting() = allowed; }

void run_beside(const std::function<void()>& here, const std::function<void()>& beside) {
  if (!second_thread_allowed()) {
    here();
    beside();
    return;
  }
  std::exception_ptr beside_error;
  std::thread second([&] {
    mute_progress_in_this_thread();
    try {
      beside();
    } catch (...) {
      beside_error = std::current_exception();
    }
  });
  std::exception_ptr here_error;
  try {
    here();
  } catch (...) {
    here_error = std::current_exception();
  }
  // Joined before any rethrow: the second thread still uses this frame's variables.
  second.join();
  if (here_error) std::rethrow_exception(here_error);
  if (beside_error) std::rethrow_exception(beside_error);
}

JobsBeside::JobsBeside(std::vector<std::function<void()>> jobs) : jobs_(std::move(jobs)) {
  if (!second_thread_allowed() || jobs_.empty()) return;
  thread_ = std::thread([this] {
    mute_progress_in_this_thread();
    for (std::size_t i = 0; i < jobs_.size(); ++i)
      if (!run(i)) return;
  });
}

JobsBeside::~JobsBeside() {
  if (thread_.joinable()) thread_.join();
}

bool JobsBeside::run(std::size_t i) {
  std::exception_ptr error;
  try {
    jobs_[i]();
  } catch (...) {
    error = std::current_exception();
  }
  const std::lock_guard lock(mutex_);
  if (error) {
    error_ = error;
    failed_ = i;
    // Lets every waiter through. If job 2 of 5 throws, ended_ is 5 and failed_ 2: finish(2)
    // returns, finish(3) throws.
    ended_ = jobs_.size();
  } else {
    ended_ = i + 1;
  }
  ended_changed_.notify_all();
  return !error;
}

void JobsBeside::finish(std::size_t n) {
  n = std::min(n, jobs_.size());
  std::exception_ptr error;
  if (thread_.joinable()) {
    std::unique_lock lock(mutex_);
    ended_changed_.wait(lock, [&] { return ended_ >= n; });
    if (failed_ < n) error = error_;
  } else {
    while (ended_ < n && run(ended_)) {
    }
    if (failed_ < n) error = error_;
  }
  if (error) std::rethrow_exception(error);
}

void split_columns(int x0, int x1, int band, Random& rng,
                   const std::function<void(int from, int to, Random& rng)>& work) {
  constexpr int kSplitFrom = 64;  // columns beside the band; fewer are not worth a thread
  const int m = x0 + (x1 - x0) / 2;
  // For columns 0 to 199 and a band of 4, m is 100: the left part has 96 columns, enough to split.
  if (rng.mode != DrawMode::local || !second_thread_allowed() || m - band - x0 < kSplitFrom) {
    work(x0, x1, rng);
    return;
  }
  Random second = rng;
  const std::uint64_t before = rng.draws;
  run_beside([&] { work(x0, m - band, rng); }, [&] { work(m, x1, second); });
  // Both copies began at `before`, so only the second's own draws are added.
  rng.draws += second.draws - before;
  work(m - band, m, rng);
}

PageWarmer::PageWarmer(std::span<std::byte> memory) {
  if (!second_thread_allowed() || memory.empty()) return;
  thread_ = std::thread([memory] { populate_pages(memory); });
}

PageWarmer::~PageWarmer() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace terravel
