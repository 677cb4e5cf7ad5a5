#include "core/interrupt.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "core/console.h"
#include "core/progress.h"

namespace terravel::interrupt {

namespace {

// A fixed table the handler can walk without allocating. A slot's path is
// filled before it is marked used and the mark is cleared before the path may
// change.
constexpr int kSlots = 32;
constexpr std::size_t kPathBytes = 4096;

struct Slot {
  std::atomic<bool> used{false};
  char path[kPathBytes];
};

Slot g_slots[kSlots];
std::atomic<bool> g_installed{false};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void on_interrupt(int sig) {
  for (Slot& s : g_slots)
    if (s.used.load()) ::unlink(s.path);
  erase_progress_line_on_signal();
  console::restore_terminal();
  // End with the signal itself: it is blocked while this handler runs, so it
  // takes effect as soon as the handler returns.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

}  // namespace

void install() {
  if (g_installed.exchange(true)) return;
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  ::sigemptyset(&sa.sa_mask);
  for (int s : kSignals) ::sigaddset(&sa.sa_mask, s);
  sa.sa_flags = SA_RESTART;
  for (int s : kSignals) {
    // A signal ignored when we started (nohup, a background job) stays ignored.
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &sa, nullptr);
  }
}

int remove_on_interrupt(const std::string& path) {
  install();
  if (path.size() >= kPathBytes) return -1;
  HoldSignals hold;
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = g_slots[i];
    if (s.used.load()) continue;
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    s.used.store(true);
    return i;
  }
  return -1;
}

void forget(int slot) {
  if (slot >= 0 && slot < kSlots) g_slots[slot].used.store(false);
}

HoldSignals::HoldSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int s : kSignals) ::sigaddset(&set, s);
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

HoldSignals::~HoldSignals() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace terravel::interrupt
