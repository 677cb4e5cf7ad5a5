#include "core/errors.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/progress.h"

namespace terravel {

namespace {
std::atomic<bool> g_trouble = false;
std::mutex g_warn_lock;  // warnings may come from a second thread
}  // namespace

std::string cannot_open_text(std::string_view name) {
  std::string text = "\nError: Can't open ";
  text.append(name);
  text.push_back('.');
  return text;
}

void fail_cannot_open(std::string_view name) { throw FatalError(cannot_open_text(name)); }

void note_trouble() { g_trouble = true; }
bool had_trouble() { return g_trouble; }
void reset_trouble() { g_trouble = false; }

void warn(std::string_view text) {
  const std::lock_guard lock(g_warn_lock);
  erase_progress_line();
  std::fflush(stdout);
  std::fprintf(stderr, "terravel: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace terravel
