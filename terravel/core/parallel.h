#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "common/platform.h"
#include "core/random.h"

namespace terravel {

// Whether work may go to a second thread: when the machine has a second core
// and TERRAVEL_THREADS is not 1. TERRAVEL_THREADS=1 runs every job on one
// thread, in the same order, with the same results.
bool second_thread_allowed();
// Overrides that setting for the rest of the process (tests compare both forms).
void allow_second_thread(bool allowed);

// Runs `here` on the calling thread and `beside` on a second one, and returns
// when both are done; without a second thread, runs `here` and then `beside`.
// The two must share no data that either of them changes. The progress line
// follows `here` only. An exception of either is thrown on once both have
// ended (the one of `here` when both throw).
void run_beside(const std::function<void()>& here, const std::function<void()>& beside);

// Jobs run one after another on a second thread, from the moment this is
// made, while the calling thread goes on with its own work; finish(n) returns
// once the first n of them have ended. Without a second thread, finish(n)
// runs those not yet run on the calling thread, in the same order. A job that
// throws ends the line (the later ones are not run); finish(n) of an n past
// it throws the exception on. The jobs must share no data that they change
// with what the calling thread does meanwhile. The destructor waits for the
// job running; without a second thread, jobs not finished are not run.
class JobsBeside {
 public:
  explicit JobsBeside(std::vector<std::function<void()>> jobs);
  ~JobsBeside();
  JobsBeside(const JobsBeside&) = delete;
  JobsBeside& operator=(const JobsBeside&) = delete;

  void finish(std::size_t n);

 private:
  // Runs job i, and records that it ended (or threw); true when it ended.
  bool run(std::size_t i);

  std::vector<std::function<void()>> jobs_;
  std::mutex mutex_;
  std::condition_variable ended_changed_;
  std::size_t ended_ = 0;  // the jobs that ended, or all of them once one threw
  std::size_t failed_ = static_cast<std::size_t>(-1);  // the job that threw
  std::exception_ptr error_;
  std::thread thread_;
};

// Works on the columns x0 .. x1 - 1 of a stage whose results do not depend on
// the order of its columns once its draws are local: work(from, to, rng) on
// [x0, m - band) and [m, x1) side by side, m the middle, each with its own
// copy of `rng`, then on the band [m - band, m). `band` is how far a cell
// reads, across columns, data that the stage itself writes (where what it
// reads cannot change, as the mountains' marks stay non-zero): then neither
// half reads a column that the other writes. Sequential draws, and one
// thread, take the columns in order.
void split_columns(int x0, int x1, int band, Random& rng,
                   const std::function<void(int from, int to, Random& rng)>& work);

// Has the kernel provide the pages of a range of zeroed memory now, so that
// the work that first writes to them later finds them ready. The contents are
// never changed, so another thread may write to the range meanwhile. A hint:
// on a kernel that cannot, it does nothing.
using common::populate_pages;

// Has the kernel provide a range of zeroed memory on a second thread, so that
// the work that first writes to it later finds its pages ready: the kernel
// zeroes a page when it is first touched, and that then happens beside the
// work before. The contents are never changed, so the range may be written
// meanwhile. Without a second thread, or on a kernel that cannot, it does
// nothing. The destructor waits for the thread.
class PageWarmer {
 public:
  explicit PageWarmer(std::span<std::byte> memory);
  ~PageWarmer();
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;

 private:
  std::thread thread_;
};

}  // namespace terravel
