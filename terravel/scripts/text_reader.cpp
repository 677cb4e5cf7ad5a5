/*
 * Moves one position through a text held in memory and ties the findings about it to line numbers.
 * The first warn_shift sets shifted_, which silences later warn and warn_shift calls; from then on
 * note_record tallies the records instead. When the reading ends, by destruction or by assignment
 * over the reader, the tally is reported and the diagnostics sink is told that the file is done. A
 * move passes live_ on, so that this closing happens once per reading.
 */
#include "scripts/text_reader.h"

#include <algorithm>
#include <cstdio>

#include "core/diagnostics.h"

namespace terravel {

namespace {

// A text-mode read: CR LF pairs become a lone LF.
std::string to_text_mode(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Only a CR directly before LF goes: CR CR LF becomes CR LF, and a lone CR stays. The number
    // of line ends, and so of lines, is unchanged.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out.push_back(raw[i]);
  }
  return out;
}

}  // namespace

TextReader::TextReader(std::string_view text, std::string name)
    : text_(to_text_mode(text)), name_(std::move(name)) {}

TextReader::~TextReader() {
  if (!live_) return;
  report_out_of_step();
  diagnostics().end_of_file(name_);
}

TextReader::TextReader(TextReader&& other) noexcept
    : text_(std::move(other.text_)),
      name_(std::move(other.name_)),
      pos_(other.pos_),
      eof_(other.eof_),
      line_pos_(other.line_pos_),
      line_(other.line_),
      line_end_from_(other.line_end_from_),
      line_end_(other.line_end_),
      live_(other.live_),
      shifted_(other.shifted_),
      out_of_step_(std::move(other.out_of_step_)),
      last_cut_line_(other.last_cut_line_) {
  // Keeps the emptied reader's destructor from closing the same file a second time. The cached
  // positions are offsets, not pointers, so they hold in the new object.
  other.live_ = false;
}

TextReader& TextReader::operator=(TextReader&& other) noexcept {
  if (this != &other) {
    // The reading this object held ends here, and must be closed while its name and tally are
    // still in place.
    if (live_) {
      report_out_of_step();
      diagnostics().end_of_file(name_);
    }
    text_ = std::move(other.text_);
    name_ = std::move(other.name_);
    pos_ = other.pos_;
    eof_ = other.eof_;
    live_ = other.live_;
    shifted_ = other.shifted_;
    out_of_step_ = std::move(other.out_of_step_);
    last_cut_line_ = other.last_cut_line_;
    line_pos_ = other.line_pos_;
    line_ = other.line_;
    line_end_from_ = other.line_end_from_;
    line_end_ = other.line_end_;
    other.live_ = false;
  }
  return *this;
}

std::optional<TextReader> TextReader::open(const std::filesystem::path& path) {
  const std::optional<std::string> raw = read_input_file(path);
  if (!raw) return std::nullopt;
  // The constructor makes its own copy of the text, so raw may go when this returns. Unlike
  // TableFile, this path does not look for binary content.
  return TextReader(*raw, path.string());
}

Scan TextReader::read_hex(std::uint32_t& value) {
  std::int32_t v = 0;
  const Scan s = read_hex(v);
  // The caller's value is left alone unless a number was read; a scanned -1 arrives as FFFFFFFF.
  if (s == Scan::ok) value = static_cast<std::uint32_t>(v);
  return s;
}

// With max_chars 3, "abc" and its line end take two calls: the first gives "abc", the second the
// line end alone.
bool TextReader::read_line(std::size_t max_chars, std::string* text) {
  if (text) text->clear();
  std::size_t taken = 0;
  while (taken < max_chars) {
    const int c = get();
    if (c < 0) break;
    ++taken;
    if (text) text->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return taken > 0;
}

int TextReader::line() const {
  // Counted from the position asked last time, forward or back: a reader
  // that steps back a character costs that character, not a count from the
  // start of the file.
  const auto at = [&](std::size_t p) { return text_.begin() + static_cast<long>(p); };
  // With the last position at 100, going back to 30 restarts from the top, as 30 characters are
  // fewer than 70; going back to 90 counts the 10 between.
  if (pos_ < line_pos_ && pos_ < line_pos_ - pos_) {  // back, and nearer the start
    line_pos_ = 0;
    line_ = 1;
  }
  if (pos_ < line_pos_)
    line_ -= static_cast<int>(std::count(at(pos_), at(line_pos_), '\n'));
  else
    line_ += static_cast<int>(std::count(at(line_pos_), at(pos_), '\n'));
  line_pos_ = pos_;
  return line_;
}

// The view points into text_, so it must not outlive the reader or a move of it. The cache starts
// as from 1 to 0, an empty range, so the first call always searches.
std::string_view TextReader::rest_of_line() const {
  // The line end found last time serves every position up to it: asking at
  // each token of a long line costs no more than reading the line.
  if (pos_ < line_end_from_ || pos_ > line_end_) {
    line_end_from_ = pos_;
    line_end_ = std::min(text_.find('\n', pos_), text_.size());
  }
  return std::string_view(text_).substr(pos_, line_end_ - pos_);
}

bool TextReader::only_space_left() const {
  for (std::size_t i = pos_; i < text_.size(); ++i)
    if (!is_c_space(static_cast<unsigned char>(text_[i]))) return false;
  return true;
}

void TextReader::warn(int line, const char* code, std::string_view message) {
  warn(line, code, [&] { return std::string(message); });
}

void TextReader::warn_shift(int line, const char* code, std::string_view message) {
  warn_shift(line, code, [&] { return std::string(message); });
}

void TextReader::report_shift(int line, const char* code, std::string message) {
  Finding finding{name_, line, Severity::warning,
                  std::move(message) + "; the reading is out of step from here on", true};
  finding.code = code;
  diagnostics().report(finding);
}

// warn_shift calls this even when the sink keeps no more findings for the file, so that the
// silence and the tally still begin.
void TextReader::mark_shift(int line) {
  shifted_ = true;
  out_of_step_.line = line;
}

namespace {

constexpr std::size_t kColoursNamed = 5;

std::string colour_text(std::uint32_t colour) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(colour));
  return text;
}

}  // namespace

void TextReader::note_record(int line, std::span<const std::int32_t> colours) {
  if (!shifted_) return;
  OutOfStep& tally = out_of_step_;
  ++tally.records;
  for (const std::int32_t value : colours) {
    const auto colour = static_cast<std::uint32_t>(value);
    // The set drops repeats but sorts by value, so first_colours keeps the order of the file: 5,
    // 3, 5 gives 5, 3 there and two colours in the set.
    if (!tally.colours.insert(colour).second) continue;
    if (tally.first_colours.size() < kColoursNamed) tally.first_colours.push_back(colour);
  }
  if (tally.told_black || std::find(colours.begin(), colours.end(), 0) == colours.end()) return;
  tally.told_black = true;
  // Goes straight to report_warning, because warn() is silent after a shift.
  report_warning(name_, line, "T030",
                 "a record for colour 000000, read after the reading went out of step: "
                 "it would cover every unpainted cell");
}

void TextReader::report_out_of_step() {
  const OutOfStep& tally = out_of_step_;
  if (!shifted_ || tally.records == 0) return;
  std::string named;
  for (const std::uint32_t colour : tally.first_colours)
    named += (named.empty() ? "" : ", ") + colour_text(colour);
  // With seven distinct colours five are named, followed by " and 2 more".
  if (tally.colours.size() > tally.first_colours.size())
    named += " and " + std::to_string(tally.colours.size() - tally.first_colours.size()) + " more";
  report_warning(name_, tally.line, "T029",
                 std::to_string(tally.records) +
                     (tally.records == 1 ? " record was" : " records were") +
                     " read out of step from here on" +
                     (named.empty()               ? ""
                      : tally.colours.size() == 1 ? ", for colour " + named
                                                  : ", for colours " + named));
}

void TextReader::warn_cut(int line, std::int64_t written, std::int64_t used, std::string_view what,
                          bool hexadecimal) {
  // Lines count from 1 and last_cut_line_ starts at 0, so the first cut always gets through. Two
  // oversized tile ids in a slot on one line give one warning, for the first.
  if (line == last_cut_line_) return;
  last_cut_line_ = line;
  warn(line, "T024", [&] {
    return std::string(what) + " " + number_text(written, hexadecimal) +
           " does not fit the file format; " + number_text(used, hexadecimal) + " is used";
  });
}

}  // namespace terravel
