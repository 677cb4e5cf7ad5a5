#include "core/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "common/terminal.h"
#include "core/errors.h"
#include "core/interrupt.h"

namespace terravel::console {

namespace {

using common::terminal::Stream;

struct Input {
  bool testing = false;
  std::string test_text;
  std::size_t test_pos = 0;

  unsigned char buf[4096];
  std::size_t pos = 0, len = 0;
  bool at_end = false;

  // Reads more bytes; with a timeout in milliseconds (-1: wait) on a terminal.
  bool fill(int timeout_ms = -1) {
    if (testing) {
      if (test_pos >= test_text.size()) return false;
      const std::size_t n = std::min(sizeof buf, test_text.size() - test_pos);
      std::memcpy(buf, test_text.data() + test_pos, n);
      test_pos += n;
      pos = 0;
      len = n;
      return true;
    }
    if (at_end) return false;
    if (timeout_ms >= 0 && !common::terminal::wait_for_input(timeout_ms)) return false;
    const std::size_t n = common::terminal::read_input(buf, sizeof buf);
    if (n == 0) {
      at_end = true;
      return false;
    }
    pos = 0;
    len = n;
    return true;
  }

  int get(int timeout_ms = -1) {
    if (pos >= len && !fill(timeout_ms)) return -1;
    return buf[pos++];
  }
  void unget() {
    if (pos > 0) --pos;
  }
};

Input g_input;
std::deque<int> g_pending_keys;

bool stdin_tty() { return !g_input.testing && common::terminal::is_terminal(Stream::input); }

void enter_raw_mode() {
  if (!stdin_tty()) return;
  interrupt::install();  // an interrupt puts the terminal back too
  common::terminal::enter_raw_mode();
}

void leave_raw_mode() { restore_terminal(); }

// A key as the console reports it: a prefix code (224 for the cursor keys, 0
// for the function keys), then the key's own code.
struct PrefixedKey {
  int prefix = -1;  // -1: no such key
  int code = 0;
};

constexpr PrefixedKey cursor_key(int code) { return {224, code}; }
constexpr PrefixedKey function_key(int n) { return {0, 58 + n}; }

// The key of a sequence ESC [ letter or ESC O letter.
PrefixedKey key_of_letter(int final) {
  switch (final) {
    case 'A':
      return cursor_key(72);  // up
    case 'B':
      return cursor_key(80);  // down
    case 'C':
      return cursor_key(77);  // right
    case 'D':
      return cursor_key(75);  // left
    case 'H':
      return cursor_key(71);  // home
    case 'F':
      return cursor_key(79);  // end
    case 'P':
      return function_key(1);
    case 'Q':
      return function_key(2);
    case 'R':
      return function_key(3);
    case 'S':
      return function_key(4);
    default:
      return {};
  }
}

// The key of a sequence ESC [ n ~.
PrefixedKey key_of_number(int n) {
  switch (n) {
    case 1:
    case 7:
      return cursor_key(71);  // home
    case 4:
    case 8:
      return cursor_key(79);  // end
    case 2:
      return cursor_key(82);  // insert
    case 3:
      return cursor_key(83);  // delete
    case 5:
      return cursor_key(73);  // page up
    case 6:
      return cursor_key(81);  // page down
    default:
      if (n >= 11 && n <= 15) return function_key(n - 10);
      if (n >= 17 && n <= 21) return function_key(n - 11);
      return {};
  }
}

// Translates a terminal escape sequence (the ESC already read) into key codes.
void translate_escape() {
  constexpr int kWait = 40;
  const int c1 = g_input.get(kWait);
  if (c1 < 0) {
    g_pending_keys.push_back(27);
    return;
  }
  if (c1 != '[' && c1 != 'O') {
    // Esc followed by another key: Esc, then that key.
    g_pending_keys.push_back(27);
    g_input.unget();
    return;
  }
  // Collect parameters and the final byte.
  std::string params;
  int final = -1;
  for (int i = 0; i < 8; ++i) {
    const int c = g_input.get(kWait);
    if (c < 0) break;
    if ((c >= '0' && c <= '9') || c == ';') {
      params.push_back(static_cast<char>(c));
      continue;
    }
    final = c;
    break;
  }
  const PrefixedKey key = final == '~'
                              ? key_of_number(std::atoi(params.substr(0, params.find(';')).c_str()))
                              : key_of_letter(final);
  if (key.prefix < 0) {
    // An unknown sequence counts as a lone Esc.
    g_pending_keys.push_back(27);
    return;
  }
  g_pending_keys.push_back(key.prefix);
  g_pending_keys.push_back(key.code);
}

}  // namespace

bool output_is_terminal() { return common::terminal::is_terminal(Stream::output); }
bool input_is_terminal() { return stdin_tty(); }

void set_title(std::string_view title) {
  if (!output_is_terminal()) return;
  std::printf("\033]0;%.*s\007", static_cast<int>(title.size()), title.data());
  std::fflush(stdout);
}

void clear_screen() {
  if (!output_is_terminal()) return;
  std::fputs("\033[H\033[2J\033[3J", stdout);
  std::fflush(stdout);
}

int read_key() {
  std::fflush(stdout);
  if (!g_pending_keys.empty()) {
    const int k = g_pending_keys.front();
    g_pending_keys.pop_front();
    return k;
  }
  if (!stdin_tty()) {
    const int c = g_input.get();
    return c < 0 ? kEndOfInput : c;
  }
  enter_raw_mode();
  // Wait for a key in a way that a redraw request ends at once.
  while (g_input.pos >= g_input.len) {
    if (common::terminal::take_redraw_request()) return kRedraw;
    if (common::terminal::wait_for_input(-1)) break;
    if (!common::terminal::take_redraw_request()) break;
    return kRedraw;
  }
  const int c = g_input.get();
  if (c < 0) return kEndOfInput;
  if (c == 27) {
    translate_escape();
    return read_key();
  }
  return c;
}

int read_char() {
  std::fflush(stdout);
  leave_raw_mode();
  return g_input.get();
}

bool read_answer(std::string_view prompt, std::int32_t& value) {
  leave_raw_mode();
  for (;;) {
    std::fflush(stdout);
    struct Source {
      int get() { return g_input.get(); }
      void unget() { g_input.unget(); }
    } source;
    const Scan s = scan_integer(source, Radix::automatic, value);
    if (s == Scan::ok) return true;
    if (s == Scan::eof) return false;
    // Not a number: drop the rest of the line and ask again.
    int c;
    while ((c = g_input.get()) >= 0 && c != '\n') {
    }
    if (c < 0) return false;
    warn("please answer with a number (decimal, 0x hexadecimal or 0 octal)");
    std::fwrite(prompt.data(), 1, prompt.size(), stdout);
  }
}

void restore_terminal() { common::terminal::leave_raw_mode(); }

void use_input_for_testing(std::string text) {
  g_input = Input{};
  g_input.testing = true;
  g_input.test_text = std::move(text);
  g_pending_keys.clear();
}

}  // namespace terravel::console
