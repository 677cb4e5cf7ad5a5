#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostics.h"
#include "core/scan.h"
#include "scripts/table_text.h"

namespace terravel {

// The one reader of formatted text that every rule table uses. It holds the
// whole file in memory, read as text: CR LF becomes LF. Its operations behave
// like C's formatted input on a text stream:
//   read_hex / read_dec / read_int   fscanf "%x", "%d", "%i" (see scan_integer)
//   get_char                          fgetc
//   read_line(n)                      fgets with room for n characters
//   skip_space                        fscanf " "
// and eof() is the stream's end-of-file indicator: set once a read has tried
// to go past the last character.
class TextReader {
 public:
  TextReader(std::string_view text, std::string name);
  explicit TextReader(TableText table) : TextReader(table.text, std::string(table.name)) {}
  // The end of a reading: the diagnostics sink learns that this file is done.
  ~TextReader();
  TextReader(TextReader&& other) noexcept;
  TextReader& operator=(TextReader&& other) noexcept;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens a file as text; nothing when it cannot be opened.
  static std::optional<TextReader> open(const std::filesystem::path& path);

  Scan read_hex(std::int32_t& value) { return scan_integer(*this, Radix::hexadecimal, value); }
  Scan read_dec(std::int32_t& value) { return scan_integer(*this, Radix::decimal, value); }
  Scan read_int(std::int32_t& value) { return scan_integer(*this, Radix::automatic, value); }
  Scan read_hex(std::uint32_t& value);

  // Takes exactly one character, whatever it is; -1 at the end of the file.
  int get_char() { return get(); }

  // Takes characters up to and including the next line end, but no more than
  // max_chars of them. False when not even one character could be read.
  bool read_line(std::size_t max_chars, std::string* text = nullptr);

  // Skips white space (blanks, tabs, line ends).
  void skip_space() { skip_c_space(*this); }

  // The next character without taking it; -1 at the end (this does not set eof()).
  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  // The next character that is not white space, without taking anything but the
  // white space before it; -1 at the end of the file.
  int peek_after_space() { return skip_c_space(*this); }

  bool eof() const { return eof_; }
  bool at_end() const { return pos_ >= text_.size(); }

  // The line (from 1) of the next character to read.
  int line() const;
  const std::string& name() const { return name_; }
  std::size_t position() const { return pos_; }
  // The text from the next character up to (not including) the line end, for
  // messages; nothing is taken.
  std::string_view rest_of_line() const;
  // Nothing but white space from the next character to the end.
  bool only_space_left() const;

  // Findings about this file, at a line of it. Once the reading has gone out
  // of step (warn_shift), what follows is a consequence of it and is not
  // reported: one finding where the shift starts, rather than a cascade.
  // `code` is the finding's code in the catalogue of findings.
  void warn(int line, const char* code, std::string_view message);
  void warn_shift(int line, const char* code, std::string_view message);
  // The same with a message that `make_message()` builds only when the finding
  // is reported: a file with a mistake on every line costs no more to read
  // than one without, since only the first few are printed.
  template <std::invocable MakeMessage>
  void warn(int line, const char* code, MakeMessage&& make_message) {
    if (!shifted_ && diagnostics().keeps_next(name_))
      report_warning(name_, line, code, make_message());
  }
  template <std::invocable MakeMessage>
  void warn_shift(int line, const char* code, MakeMessage&& make_message) {
    if (shifted_) return;
    if (diagnostics().keeps_next(name_)) report_shift(line, code, make_message());
    mark_shift(line);
  }
  bool shifted() const { return shifted_; }
  // A record the file has given, with the colours it is for. Once the reading
  // is out of step these records are garbage more often than not: at the end
  // of the file one finding says how many there were and which colours they
  // name, and the first for colour 000000 (which would cover every unpainted
  // cell) is reported at its line. Before the shift this does nothing.
  void note_record(int line, std::span<const std::int32_t> colours);
  void note_record(int line, std::int32_t colour) {
    note_record(line, std::span<const std::int32_t>(&colour, 1));
  }
  void note_record(int line, std::uint32_t colour) {
    note_record(line, static_cast<std::int32_t>(colour));
  }
  // A value that the file's format keeps in fewer bits than were written:
  // one warning per line, naming the value as written and the value used.
  void warn_cut(int line, std::int64_t written, std::int64_t used, std::string_view what,
                bool hexadecimal);
  // The same for a value the format keeps in `bits` bits: warns only when it
  // does not fit them.
  void check_width(int line, std::int64_t value, int bits, bool is_signed, std::string_view what,
                   bool hexadecimal) {
    if (!(is_signed ? fits_signed(value, bits) : fits_unsigned(value, bits)))
      warn_cut(line, value, cut_to_bits(value, bits, is_signed), what, hexadecimal);
  }
  // Tile ids are kept in 16 bits by the map and statics files.
  void check_tile_id(int line, std::int64_t tile) {
    check_width(line, tile, 16, false, "tile id", true);
  }

  // Character source for scan_integer.
  int get() {
    if (pos_ >= text_.size()) {
      eof_ = true;
      return -1;
    }
    return static_cast<unsigned char>(text_[pos_++]);
  }
  void unget() {
    if (pos_ > 0) --pos_;
  }

 private:
  std::string text_;
  std::string name_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  // The line of position line_pos_: line() counts on from there, so that asking
  // at every record of a long file costs no more than reading it.
  mutable std::size_t line_pos_ = 0;
  mutable int line_ = 1;
  // The end (the '\n' or the end of the text) of the line that holds every
  // position from line_end_from_ to line_end_, for rest_of_line().
  mutable std::size_t line_end_from_ = 1;
  mutable std::size_t line_end_ = 0;
  // The records read after the shift (note_record).
  struct OutOfStep {
    int line = 0;  // where the reading went out of step
    std::size_t records = 0;
    std::vector<std::uint32_t> first_colours;  // the first few, in file order
    std::set<std::uint32_t> colours;
    bool told_black = false;
  };
  void report_shift(int line, const char* code, std::string message);
  void mark_shift(int line);
  // Says what out_of_step_ holds, once: at the end of the reading.
  void report_out_of_step();

  bool live_ = true;  // false once moved from
  bool shifted_ = false;
  OutOfStep out_of_step_;
  int last_cut_line_ = 0;
};

}  // namespace terravel
