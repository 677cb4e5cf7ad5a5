#pragma once

// The standard streams and the terminal, behind one interface that names no
// type of a particular system. terminal_posix.cpp implements it with termios
// and signals, terminal_win32.cpp with the console API.

#include <cstddef>

namespace common::terminal {

enum class Stream { input, output, error };

bool is_terminal(Stream stream);

// Puts the standard streams as the programs expect them, once at the start:
// bytes pass unchanged (no line-end translation, no end-of-file byte in the
// input), and a console shows UTF-8 text and the terminal's control sequences.
void prepare_standard_streams();

// Raw mode on a terminal input: keys arrive one at a time without echo, and
// the interrupt key still interrupts. Keys without a character of their own
// arrive as the terminal's escape sequences (ESC [ A for Up, and so on).
// Returns whether the input is now in raw mode.
bool enter_raw_mode();
// Back to the mode the terminal had; safe in an interrupt handler.
void leave_raw_mode();

// Waits until standard input has bytes to read, at most `timeout_ms`
// milliseconds (-1: no limit). False on the timeout, and, without a limit, as
// soon as a redraw is requested (take_redraw_request).
bool wait_for_input(int timeout_ms);

// Reads at most `size` bytes of standard input, waiting for at least one.
// 0 at the end of the input.
std::size_t read_input(void* to, std::size_t size);

// Whether the screen should be drawn again since the last call: the program
// was stopped and continued, or the terminal changed its size.
bool take_redraw_request();

// Writes to standard error, unbuffered; safe in an interrupt handler.
void write_error_raw(const char* text, std::size_t size);

// Sends standard output elsewhere until restore_output: to standard error, or
// nowhere. Returns what restore_output needs (negative: nothing changed).
int redirect_output(bool to_error);
void restore_output(int saved);

}  // namespace common::terminal
