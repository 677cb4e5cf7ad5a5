#pragma once

#include <functional>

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

}  // namespace terravel
