#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/scan.h"

namespace terravel {

// The terminal layer. Console text goes to standard output; keys and prompt
// answers come from standard input through one buffer, so that a whole run can
// be piped in (every byte one key code, the answers on the lines that follow).
//
// On a terminal, keys are read in raw mode without echo, and keys without a
// character of their own arrive as a prefix code followed by the key's own code:
// 224 for the cursor block (Up 72, Down 80, Left 75, Right 77, Home 71, End 79,
// PgUp 73, PgDn 81, Insert 82, Delete 83), 0 for F1..F10 (59..68). A lone Esc
// is 27. Prompt answers are read in the terminal's normal line mode.
namespace console {

inline constexpr int kEndOfInput = -1;
// From read_key on a terminal: the screen should be drawn again (the program
// was stopped with Ctrl-Z and continued, or the terminal was resized).
inline constexpr int kRedraw = -2;

bool output_is_terminal();
bool input_is_terminal();

void set_title(std::string_view title);  // only on a terminal
void clear_screen();                     // only on a terminal

// One key code, kEndOfInput or kRedraw.
int read_key();

// Reads one character of input as C's getchar would (used by the error path).
int read_char();

// Reads an integer answer with automatic radix (decimal, 0x hexadecimal, 0
// octal). An answer that is not a number is thrown away up to the line end and
// asked again with `prompt`. At the end of the input: false.
bool read_answer(std::string_view prompt, std::int32_t& value);

// Undoes raw mode; also run on every way out of the process.
void restore_terminal();

// Replaces standard input by this text (for tests).
void use_input_for_testing(std::string text);

}  // namespace console

}  // namespace terravel
