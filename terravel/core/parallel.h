#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <thread>

#include "common/platform.h"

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
