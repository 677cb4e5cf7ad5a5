#pragma once

#include <cstdint>

namespace terravel {

// Integer scanning with the rules of C's formatted input, shared by the rule
// tables and the console prompts. A Source offers
//   int get();    the next character (0..255), or -1 at the end of the input
//   void unget(); puts back the character the last get() returned
// Only one character is ever put back, as with a C stream: a sign that is not
// followed by a digit, or the "x" of a "0x" that no hexadecimal digit follows,
// stays consumed.

enum class Scan { ok, no_number, eof };

enum class Radix { hexadecimal, decimal, automatic };

constexpr bool is_c_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Skips white space; returns the first other character without consuming it,
// or -1 at the end of the input.
template <typename Source>
int skip_c_space(Source& in) {
  for (;;) {
    const int c = in.get();
    if (c < 0) return -1;
    if (!is_c_space(c)) {
      in.unget();
      return c;
    }
  }
}

// Reads one integer like scanf's %x, %d or %i: white space first, an optional
// sign, an optional 0x or 0X (hexadecimal and automatic), then digits. The value
// wraps around in 32 bits. The first character that cannot continue the number
// is left in the input. At the end of the input before any character of a
// number the result is Scan::eof; a first character that cannot begin a number
// is left in the input and gives Scan::no_number.
template <typename Source>
Scan scan_integer(Source& in, Radix radix, std::int32_t& out) {
  if (skip_c_space(in) < 0) return Scan::eof;
  int c = in.get();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = in.get();
  }
  unsigned base = radix == Radix::hexadecimal ? 16 : radix == Radix::decimal ? 10 : 0;
  bool have_digit = false;
  std::uint32_t value = 0;
  if (c == '0' && base != 10) {
    have_digit = true;
    c = in.get();
    if (c == 'x' || c == 'X') {
      base = 16;
      c = in.get();
    } else if (base == 0) {
      base = 8;
    }
  }
  if (base == 0) base = 10;
  for (;;) {
    const int d = c < 0 ? 99 : digit_value(c);
    if (d >= static_cast<int>(base)) break;
    value = value * base + static_cast<std::uint32_t>(d);
    have_digit = true;
    c = in.get();
  }
  if (c >= 0) in.unget();
  if (!have_digit) return Scan::no_number;
  out = static_cast<std::int32_t>(negative ? 0u - value : value);
  return Scan::ok;
}

}  // namespace terravel
