/*
 * Turns failures into console text or lines on standard error, and keeps the process-wide flags
 * for where errors go and whether trouble was met. job_error chooses the form: either error_cause
 * cuts the console text down for print_error, or say prints it whole. Both print_error and warn
 * take the same lock, erase the progress line and flush standard output before they write, so
 * lines neither mix nor overtake earlier console text.
 */
#include "core/errors.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/progress.h"

namespace terravel {

namespace {
std::atomic<bool> g_trouble = false;
std::mutex g_warn_lock;  // warnings may come from a second thread
bool g_errors_on_stderr = false;
}  // namespace

std::string cannot_open_text(std::string_view name) {
  std::string text = "\nError: Can't open ";
  text.append(name);
  text.push_back('.');
  return text;
}

void fail_cannot_open(std::string_view name, std::string_view path) {
  throw FatalError(cannot_open_text(name), std::string(path.empty() ? name : path));
}

// Strips the "\nError: " prefix, one final full stop and a leading name: "\nError: a.bmp is not a
// bitmap." with the name "a.bmp" gives "is not a bitmap".
std::string error_cause(std::string_view console_text, std::string_view name) {
  std::string_view text = console_text;
  constexpr std::string_view kError = "\nError: ";
  if (text.starts_with(kError)) text.remove_prefix(kError.size());
  if (text.ends_with('.')) text.remove_suffix(1);
  if (text.starts_with("Can't open ")) return "cannot be opened";
  // The space is required so that the name "map" does not cut into "mapfile is ...".
  if (!name.empty() && text.starts_with(name) && text.size() > name.size() &&
      text[name.size()] == ' ')
    text.remove_prefix(name.size() + 1);
  return std::string(text);
}

void set_errors_on_stderr(bool on) { g_errors_on_stderr = on; }
bool errors_on_stderr() { return g_errors_on_stderr; }

void print_error(std::string_view file, std::string_view cause) {
  const std::lock_guard lock(g_warn_lock);
  erase_progress_line();
  std::fflush(stdout);
  std::fprintf(stderr, "terravel: error: %.*s: %.*s\n", static_cast<int>(file.size()), file.data(),
               static_cast<int>(cause.size()), cause.data());
}

void job_error(const std::string& console_text, std::string_view file, std::string_view name) {
  if (errors_on_stderr())
    print_error(file, error_cause(console_text, name));
  else
    say(console_text);
}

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
