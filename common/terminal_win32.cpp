// The terminal on Windows: the console API. Keys are read as console input
// events and handed on as the escape sequences a terminal sends, so that the
// programs translate keys in one place on every system.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/terminal.h"

namespace common::terminal {

namespace {

HANDLE handle_of(Stream stream) {
  switch (stream) {
    case Stream::input:
      return ::GetStdHandle(STD_INPUT_HANDLE);
    case Stream::output:
      return ::GetStdHandle(STD_OUTPUT_HANDLE);
    default:
      return ::GetStdHandle(STD_ERROR_HANDLE);
  }
}

// Atomic because Windows runs a console control handler in a thread of its own, where
// leave_raw_mode may be called while the main thread waits for keys.
std::atomic<bool> g_raw{false};
std::atomic<bool> g_redraw{false};
// Holds the mode from before the first switch to raw; meaningful only once g_saved_valid is set.
DWORD g_saved_input_mode = 0;
bool g_saved_valid = false;
UINT g_saved_output_cp = 0;
// Bytes translated from key events, not yet read.
std::string g_pending;

// May be registered twice, by prepare_standard_streams and by enter_raw_mode; the second run finds
// g_raw cleared and sets the same code page again.
void restore_on_exit() {
  leave_raw_mode();
  if (g_saved_output_cp) ::SetConsoleOutputCP(g_saved_output_cp);
}

// The escape sequence a terminal sends for a key without a character.
const char* sequence_of(WORD key) {
  switch (key) {
    case VK_UP:
      return "\x1b[A";
    case VK_DOWN:
      return "\x1b[B";
    case VK_RIGHT:
      return "\x1b[C";
    case VK_LEFT:
      return "\x1b[D";
    case VK_HOME:
      return "\x1b[H";
    case VK_END:
      return "\x1b[F";
    case VK_INSERT:
      return "\x1b[2~";
    case VK_DELETE:
      return "\x1b[3~";
    case VK_PRIOR:
      return "\x1b[5~";
    case VK_NEXT:
      return "\x1b[6~";
    default:
      break;
  }
  static const char* const kFunctionKeys[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",
                                              "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                                              "\x1b[20~", "\x1b[21~"};
  // The F-key codes are consecutive, so F5 gives index 4, "\x1b[15~". Keys beyond F10 get no
  // sequence.
  if (key >= VK_F1 && key <= VK_F10) return kFunctionKeys[key - VK_F1];
  return nullptr;
}

void append_utf8(std::string& out, wchar_t c) {
  const auto u = static_cast<unsigned>(c);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    // For U+00E9, 0xE9 >> 6 is 3 and the low six bits are 0x29, which gives C3 A9.
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

void translate(const INPUT_RECORD& record) {
  if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    g_redraw = true;
    return;
  }
  // Key releases are dropped, or each press would count twice.
  if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  // A held key can arrive as one record: Left with a repeat count of 3 appends its sequence three
  // times.
  for (WORD i = 0; i < key.wRepeatCount; ++i) {
    if (const char* sequence = sequence_of(key.wVirtualKeyCode))
      g_pending += sequence;
    else if (key.uChar.UnicodeChar != 0)
      append_utf8(g_pending, key.uChar.UnicodeChar);
  }
}

// Takes the console's waiting input events into g_pending.
void take_events() {
  const HANDLE in = handle_of(Stream::input);
  DWORD waiting = 0;
  // ReadConsoleInputW blocks on an empty queue, so the count is asked before each batch; 100
  // waiting events take at least two rounds.
  while (::GetNumberOfConsoleInputEvents(in, &waiting) && waiting > 0) {
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!::ReadConsoleInputW(in, records, 64, &got) || got == 0) return;
    for (DWORD i = 0; i < got; ++i) translate(records[i]);
  }
}

bool console_input() { return is_terminal(Stream::input); }

// Reads a line-mode console or anything else: the bytes as they come. A
// console line ends in CR LF; the programs expect LF alone, as a terminal
// gives it.
std::size_t read_plain(void* to, std::size_t size) {
  DWORD got = 0;
  if (!::ReadFile(handle_of(Stream::input), to, static_cast<DWORD>(size), &got, nullptr)) return 0;
  // Files and pipes skip the line-end step, so their bytes stay unchanged.
  if (!console_input()) return got;
  auto* bytes = static_cast<char*>(to);
  std::size_t kept = 0;
  // Compacts in place: kept never runs ahead of i, so "a\r\nb" shrinks from 4 bytes to 3. A CR
  // before anything but LF stays.
  for (DWORD i = 0; i < got; ++i)
    if (!(bytes[i] == '\r' && i + 1 < got && bytes[i + 1] == '\n')) bytes[kept++] = bytes[i];
  return kept;
}

}  // namespace

bool is_terminal(Stream stream) {
  DWORD mode = 0;
  // The call succeeds only on a console handle, so a stream redirected to a file or pipe gives
  // false; the mode itself is not used.
  return ::GetConsoleMode(handle_of(stream), &mode) != 0;
}

void prepare_standard_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  bool console = false;
  for (Stream s : {Stream::output, Stream::error}) {
    DWORD mode = 0;
    // Each stream is tested by itself, since one may be redirected while the other still shows on
    // the console.
    if (!::GetConsoleMode(handle_of(s), &mode)) continue;
    ::SetConsoleMode(handle_of(s),
                     mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    console = true;
  }
  if (console) {
    // Must be read before the change below, or restore_on_exit would put UTF-8 back.
    g_saved_output_cp = ::GetConsoleOutputCP();
    ::SetConsoleOutputCP(CP_UTF8);
    std::atexit(restore_on_exit);
  }
}

// Ctrl-C stays a control event (ENABLE_PROCESSED_INPUT), as the interrupt key
// stays a signal on a terminal.
bool enter_raw_mode() {
  if (g_raw) return true;
  const HANDLE in = handle_of(Stream::input);
  // The mode is saved only once, before the first change, so later calls return to the same
  // original mode.
  if (!g_saved_valid) {
    if (!::GetConsoleMode(in, &g_saved_input_mode)) return false;
    g_saved_valid = true;
    std::atexit(restore_on_exit);
  }
  // Leaving out the line and echo flags makes keys arrive singly; ENABLE_WINDOW_INPUT delivers the
  // resize events that translate turns into a redraw request.
  if (::SetConsoleMode(in, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT)) g_raw = true;
  return g_raw;
}

void leave_raw_mode() {
  if (g_raw && g_saved_valid) ::SetConsoleMode(handle_of(Stream::input), g_saved_input_mode);
  g_raw = false;
}

bool wait_for_input(int timeout_ms) {
  if (!console_input() || !g_raw) return true;  // a read waits by itself
  const DWORD limit = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  for (;;) {
    // Bytes taken earlier no longer signal the console handle, so they must be looked for before
    // waiting.
    if (!g_pending.empty()) return true;
    // Tested again after take_events, so a resize ends an unlimited wait.
    if (timeout_ms < 0 && g_redraw) return false;
    if (::WaitForSingleObject(handle_of(Stream::input), limit) != WAIT_OBJECT_0) return false;
    take_events();
  }
}

std::size_t read_input(void* to, std::size_t size) {
  if (!console_input() || !g_raw) return read_plain(to, size);
  // An event may yield no bytes, such as a key release, so the wait repeats until something is
  // pending.
  while (g_pending.empty()) {
    if (::WaitForSingleObject(handle_of(Stream::input), INFINITE) != WAIT_OBJECT_0) return 0;
    take_events();
  }
  const std::size_t n = std::min(size, g_pending.size());
  g_pending.copy(static_cast<char*>(to), n);
  // What did not fit stays for the next call: reading one byte of "\x1b[A" leaves "[A".
  g_pending.erase(0, n);
  return n;
}

// Reads and clears in one step, so a request set meanwhile is not lost.
bool take_redraw_request() { return g_redraw.exchange(false); }

void write_error_raw(const char* text, std::size_t size) {
  DWORD wrote = 0;
  ::WriteFile(handle_of(Stream::error), text, static_cast<DWORD>(size), &wrote, nullptr);
}

int redirect_output(bool to_error) {
  // Text still buffered belongs to the old target and must leave before the descriptor changes.
  std::fflush(stdout);
  const int saved = _dup(_fileno(stdout));
  const int to = to_error ? _fileno(stderr) : _open("NUL", _O_WRONLY | _O_BINARY);
  if (saved >= 0 && to >= 0) _dup2(to, _fileno(stdout));
  // Standard output holds its own duplicate by now; standard error's descriptor was only borrowed
  // and stays open.
  if (!to_error && to >= 0) _close(to);
  return saved;
}

void restore_output(int saved) {
  if (saved < 0) return;
  // Flushed first, so that text printed while redirected does not appear on the restored output.
  std::fflush(stdout);
  _dup2(saved, _fileno(stdout));
  _close(saved);
}

}  // namespace common::terminal
