/*
 * Shares work between the calling thread and a second one where second_thread_allowed permits it.
 * run_beside runs two functions and joins them, and split_columns uses it for two halves of a
 * column range; PageWarmer instead holds its thread until it is destroyed.
 */
#include "core/parallel.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include "core/progress.h"

namespace terravel {

namespace {

bool& allowed_setting() {
  // Read from the environment once, at first use. hardware_concurrency gives 0 when the count is
  // unknown, which still allows a thread.
  static bool allowed = [] {
    const char* setting = std::getenv("TERRAVEL_THREADS");
    if (setting && std::strcmp(setting, "1") == 0) return false;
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
      // An exception leaving the thread's function would end the process, so it is carried over
      // the join.
      beside_error = std::current_exception();
    }
  });
  std::exception_ptr here_error;
  try {
    here();
  } catch (...) {
    here_error = std::current_exception();
  }
  second.join();
  if (here_error) std::rethrow_exception(here_error);
  if (beside_error) std::rethrow_exception(beside_error);
}

void split_columns(int x0, int x1, int band, Random& rng,
                   const std::function<void(int from, int to, Random& rng)>& work) {
  constexpr int kSplitFrom = 64;  // columns beside the band; fewer are not worth a thread
  // For columns 0 to 200 and band 4, m is 100: the halves are [0, 96) and [100, 200), then [96,
  // 100) follows.
  const int m = x0 + (x1 - x0) / 2;
  if (rng.mode != DrawMode::local || !second_thread_allowed() || m - band - x0 < kSplitFrom) {
    work(x0, x1, rng);
    return;
  }
  Random second = rng;
  const std::uint64_t before = rng.draws;
  run_beside([&] { work(x0, m - band, rng); }, [&] { work(m, x1, second); });
  // The copy started at `before`, so only its own draws are added.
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
