// Interrupts held back around steps that must finish whole.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/platform.h"

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
// An interrupt sent to the process while one thread holds interrupts lands on
// another thread, which does not block it: it still waits for the hold's end,
// and then ends the process as interrupted.
TEST(InterruptHoldDeathTest, AnInterruptOnAnotherThreadWaitsForTheHoldsEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        common::install_interrupt_cleanup();
        std::atomic<bool> done{false};
        std::thread other([&] {
          while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        {
          common::InterruptHold hold;
          ::kill(::getpid(), SIGINT);
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          std::fputs("held through the interrupt\n", stderr);
          done.store(true);
          other.join();
        }
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "held through the interrupt");
}
#endif

}  // namespace
