#include "stages/add_file.h"

#include <cstdio>
#include <string>

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/progress.h"
#include "scripts/text_reader.h"

namespace terravel {

// Every character moves the value up one decimal place, even one that is no digit, and a minus
// counts wherever it stands: "12a" gives 120 and "1-2" gives -102. The unsigned arithmetic lets an
// overlong number wrap, and an empty token gives 0.
std::int32_t parse_dec_token(std::string_view token) {
  std::uint32_t value = 0;
  bool minus = false;
  for (const char ch : token) {
    value *= 10u;
    if (ch >= '0' && ch <= '9') value += static_cast<std::uint32_t>(ch - '0');
    if (ch == '-') minus = true;
  }
  return static_cast<std::int32_t>(minus ? 0u - value : value);
}

// A character that is no hex digit still shifts the value by one digit, so "1g" gives 0x10, while
// a "0x" prefix only shifts zeros. Unlike in parse_dec_token, a minus counts only as the first
// character.
std::int32_t parse_hex_token(std::string_view token) {
  std::uint32_t value = 0;
  for (const char ch : token) {
    value <<= 4;
    const int d = digit_value(static_cast<unsigned char>(ch));
    if (d < 16) value += static_cast<std::uint32_t>(d);
  }
  const bool minus = !token.empty() && token.front() == '-';
  return static_cast<std::int32_t>(minus ? 0u - value : value);
}

namespace {

constexpr std::string_view kCommentMarker = "##########";
constexpr std::size_t kRestOfLine = 9;

// Reads the patch file word by word, the way formatted string input does, and
// keeps count of the line for messages.
class TokenReader {
 public:
  explicit TokenReader(TextReader& in) : in_(in) {}

  // The next run of characters that are not white space; false at the end of
  // the file.
  bool next(std::string& token) {
    token.clear();
    for (;;) {
      const int c = in_.get();
      if (c < 0) return false;
      if (c == '\n') ++line_;
      if (!is_c_space(c)) {
        token.push_back(static_cast<char>(c));
        break;
      }
    }
    for (;;) {
      const int c = in_.get();
      // The last word may end with the file; it is still delivered, and the next call returns
      // false.
      if (c < 0) return true;
      if (is_c_space(c)) {
        // The white space goes back so that a line break behind the word is still there for
        // skip_rest_of_line and is counted once, by whichever call takes it.
        in_.unget();
        return true;
      }
      token.push_back(static_cast<char>(c));
    }
  }

  // Takes at most `max_chars` characters, up to and including the line break.
  // False when that leaves more than white space on the line.
  bool skip_rest_of_line(std::size_t max_chars) {
    // With a limit of 9, " bridge" and its line break are used up, but of " old bridge" only " old
    // brid" is taken and "ge" stays behind as the next word.
    in_.read_line(max_chars, &rest_);
    if (!rest_.empty() && rest_.back() == '\n') {
      ++line_;
      return true;
    }
    // A line break left unread here is not counted yet; next() counts it when it skips it.
    return in_.rest_of_line().find_first_not_of(" \t\v\f\r") == std::string_view::npos;
  }

  bool eof() const { return in_.eof(); }
  int line() const { return line_; }
  TextReader& reader() { return in_; }

 private:
  // Borrowed, so the reader must outlive this object.
  TextReader& in_;
  std::string rest_;
  int line_ = 1;
};

void report(int count) {
  say(kSeparator);
  say("Tiles changed: " + std::to_string(count) + "\n");
}

// Whether a token has a digit of `base`. A token without one where a number
// belongs is words (a comment written as a line of them) read as a record.
bool has_digit(std::string_view t, int base) {
  for (const char ch : t)
    if (digit_value(static_cast<unsigned char>(ch)) < base) return true;
  return false;
}

// Reads the x, y and altitude of a record into `fields`; false when the file
// ends first. With `keep_words`, the tokens are added to `record` and `wordy`
// names the first field without a digit, unless it names one already.
bool read_fields(TokenReader& in, std::string& token, bool keep_words, std::string& record,
                 const char*& wordy, std::int32_t (&fields)[3]) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (!in.next(token)) return false;
    fields[i] = parse_dec_token(token);
    if (keep_words) {
      record += " " + token;
      if (!wordy && !has_digit(token, 10)) wordy = i == 0 ? "x" : i == 1 ? "y" : "the altitude";
    }
  }
  return true;
}

}  // namespace

template <StageTrace Trace>
void apply_add_file(World& world, const std::filesystem::path& file, Trace& trace) {
  int count = 0;
  const bool opened = read_add_file(file, true, [&](const AddFilePatch& p) {
    world.tile.at(p.x, p.y) = p.tile;
    world.z.set(p.x, p.y, p.z);
    ++count;
    if constexpr (Trace::kOn)
      if (trace.wants(p.x, p.y))
        trace.add({TraceStage::add_file,
                   p.x,
                   p.y,
                   {TraceSource::Kind::add_file, {}, -1, p.line},
                   {},
                   "tile " + trace_tile(static_cast<std::int16_t>(p.tile)) + ", altitude " +
                       std::to_string(p.z)});
  });
  if (!opened) report_warning(file.string(), 0, "A001", "cannot be opened; no cells are patched");
  report(count);
}

void apply_add_file(World& world, const std::filesystem::path& file) {
  NoTrace none;
  apply_add_file(world, file, none);
}

bool read_add_file(const std::filesystem::path& file, bool report_faults,
                   const std::function<void(const AddFilePatch&)>& patch) {
  auto opened = TextReader::open(file);
  if (!opened) return false;
  TokenReader in(*opened);
  TextReader& reader = in.reader();
  std::string token;
  for (;;) {
    if (!in.next(token)) break;
    if (token.find(kCommentMarker) != std::string::npos) {
      const std::string_view rest = reader.rest_of_line();
      if (report_faults && rest.find_first_not_of(" \t\v\f\r") != std::string_view::npos)
        reader.warn(in.line(), "A002", [&] {
          return "a comment is one word: \"" + std::string(rest) +
                 "\" behind it is read as a record";
        });
      continue;
    }
    const int line = in.line();
    const std::int32_t tile_written = parse_hex_token(token);
    const auto tile = static_cast<std::int16_t>(tile_written);
    std::string record = token;
    const char* wordy = has_digit(token, 16) ? nullptr : "the tile id";
    std::int32_t fields[3];
    if (!read_fields(in, token, report_faults, record, wordy, fields)) {
      if (report_faults)
        reader.warn(line, "A003",
                    "the record is cut short by the end of the file and is not applied");
      break;
    }
    const auto x = static_cast<std::int16_t>(fields[0]);
    const auto y = static_cast<std::int16_t>(fields[1]);
    const auto z = static_cast<std::int8_t>(fields[2]);
    if (report_faults && wordy)
      reader.warn(line, "A006", [&] {
        return "the record \"" + record + "\" holds no number where " + wordy +
               " is expected: its words are read as tile " + number_text(tile, true) + " at (" +
               std::to_string(x) + ", " + std::to_string(y) + "), altitude " + std::to_string(z);
      });
    if (report_faults) {
      // The tile id is taken as 16 bits, read as signed: 8000 to FFFF (and -1)
      // mark a record that is not applied, as documented, and are no surprise.
      if (!fits_unsigned(tile_written, 16) && !fits_signed(tile_written, 16))
        reader.warn_cut(line, tile_written, tile, "tile id", true);
      if (!fits_signed(fields[0], 16)) reader.warn_cut(line, fields[0], x, "x", false);
      if (!fits_signed(fields[1], 16)) reader.warn_cut(line, fields[1], y, "y", false);
      if (!fits_signed(fields[2], 8)) reader.warn_cut(line, fields[2], z, "altitude", false);
    }
    if (!in.skip_rest_of_line(kRestOfLine) && report_faults)
      reader.warn(line, "A004", [&] {
        return "the note behind a record holds more than " + std::to_string(kRestOfLine - 1) +
               " characters: \"" + std::string(reader.rest_of_line()) +
               "\" is read as the next record";
      });
    if (tile >= 0) {
      if (x < 0 || x >= map_width() || y < 0 || y >= map_height()) {
        if (report_faults)
          reader.warn(line, "A005", [&] {
            return "the cell (" + std::to_string(x) + ", " + std::to_string(y) +
                   ") lies outside the map; the record is skipped";
          });
      } else {
        patch({x, y, static_cast<std::uint16_t>(tile), z, line});
      }
    }
    if (in.eof()) break;
  }
  return true;
}

template void apply_add_file(World&, const std::filesystem::path&, NoTrace&);
template void apply_add_file(World&, const std::filesystem::path&, CellTrace&);

}  // namespace terravel
