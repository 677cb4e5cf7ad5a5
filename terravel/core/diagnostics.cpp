#include "core/diagnostics.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "common/terminal.h"
#include "core/progress.h"

namespace terravel {

namespace {

DiagnosticSink* g_sink = nullptr;

DiagnosticSink& stderr_sink() {
  static StderrSink sink;
  return sink;
}

}  // namespace

namespace {

// "... read \"#1F6B2A ...": a colour copied with its '#', not a heading.
bool colour_with_hash(const Finding& finding) {
  const std::size_t at = finding.message.find("read \"#");
  const std::size_t digit = at + 7;
  return at != std::string::npos && digit < finding.message.size() &&
         std::isxdigit(static_cast<unsigned char>(finding.message[digit]));
}

}  // namespace

const std::vector<FindingKind>& finding_kinds() {
  // The first entry that matches names a finding: entries of one file come
  // before those of any table. Codes are never reused: a message that goes
  // leaves its code unused.
  static const std::vector<FindingKind> kinds = {
      {"C001", "config.dat", "cannot be opened", "create config.dat, or run in the world's folder"},
      {"C002", "config.dat", "is missing", "add the missing lines to config.dat"},
      {"C003", "config.dat", "ends in a blank", "remove the blanks at the end of the line"},
      {"A001", "addfile", "cannot be opened", ""},
      {"A002", "addfile", "a comment is one word", "join the comment's words with '_'"},
      {"A003", "addfile", "cut short by the end of the file", "complete the last record"},
      {"A004", "addfile", "the note behind a record", "shorten the note to 8 characters or fewer"},
      {"A005", "addfile", "lies outside the map", "move the record inside the map, or remove it"},
      {"A006", "addfile", "holds no number where",
       "a comment is one token of ten #, e.g. ##########_market"},
      {"B001", ".bmp", "a compile stops here",
       "save it as 24-bit, 32-bit or 8-bit with a palette, or as PNG"},
      {"B002", ".bmp", "named by no colour table",
       "repaint those pixels in a named colour (a pencil, without smoothing), or name the "
       "colour in a colour table"},
      {"B003", ".bmp", "not grey", "paint mapz.bmp in greys only"},
      {"B004", ".bmp", "one-pixel error", "run tupfex on bmp/karte.bmp"},
      {"B005", ".bmp", "pixels; the map is", ""},
      {"B006", ".bmp", "", ""},
      {"B001", ".png", "a compile stops here",
       "save it as 24-bit, 32-bit or 8-bit with a palette, or as PNG"},
      {"B002", ".png", "named by no colour table",
       "repaint those pixels in a named colour (a pencil, without smoothing), or name the "
       "colour in a colour table"},
      {"B003", ".png", "not grey", "paint mapz.bmp in greys only"},
      {"B004", ".png", "one-pixel error", "run tupfex on bmp/karte.bmp"},
      {"B005", ".png", "pixels; the map is", ""},
      {"B006", ".png", "", ""},
      {"T001", "", "cannot be opened; a compile stops here",
       "restore the file, or run terravel in the world's folder (-C DIR)"},
      {"T002", "", "read \"#", "write colours without '#': 1F6B2A, not #1F6B2A", colour_with_hash},
      {"T027", "", "at the start of a record",
       "remove the line: these tables take no headings or comment lines"},
      {"T028", "", "is read as a cliff record, not as a group header",
       "begin the group header with '/'"},
      {"T029", "", "read out of step from here on",
       "mend the line named: what follows it is read as garbage records"},
      {"T030", "", "a record for colour 000000, read after",
       "mend the line where the reading goes out of step"},
      {"T003", "", "a blank before a comma", "remove the blank before the comma"},
      {"T004", "", "slot 11's value is followed by", "end the line right after slot 11's value"},
      {"T005", "", "a blank line ", "remove the blank line"},
      {"T006", "", "title holds fewer than 4 characters", "write a title of 4 characters or more"},
      {"T007", "", "title is longer than", "shorten the title"},
      {"T008", "", "the file ends", "complete the record at the end of the file, or remove it"},
      {"T009", "", "has a second value of 0", "give slot 11 a second value other than 0, or none"},
      {"T010", "", "has a tile count of", "make the tile count the number of tile ids listed"},
      {"T011", "", "follow the last tile id", "end the line after the group's last tile id"},
      {"T012", "", "name line holds fewer than 4",
       "give the group a name line of 4 to 28 characters"},
      {"T013", "", "choice line without its closing", "end the choice line with '/'"},
      {"T014", "", "no colour after the block header",
       "begin the block with its header line, then the colour"},
      {"T015", "", "comment longer than", "shorten the comment"},
      {"T016", "", "characters the colour extraction reads", "shorten the line"},
      {"T017", "", "more than 98 characters", "shorten the line to 98 characters"},
      {"T018", "", "coast pairs", "keep at most 10 coast pairs"},
      {"T019", "", "per rule, and this rule lists more",
       "give the rule one own colour and one other colour; write a rule per colour"},
      {"T020", "", "is carried by no texture group",
       "add a group of that number to texture_area.txt, or name a group it has"},
      {"T021", "", "only that one is ever used", "remove the later record"},
      {"T022", "", "odd number of records", "add the missing half of the coast pair"},
      {"T023", "", "is named by no colour table (", "name the colour in a colour table"},
      {"T024", "", "does not fit the file format", "use a value that the file format keeps"},
      {"T025", "", "expected", ""},
      {"T026", "", "a record holds a colour and three", ""},
  };
  return kinds;
}

void classify_finding(Finding& finding) {
  if (!finding.code.empty()) return;
  for (const FindingKind& kind : finding_kinds()) {
    if (finding.file.find(kind.file_part) == std::string::npos) continue;
    if (finding.message.find(kind.marker) == std::string::npos) continue;
    if (kind.also && !kind.also(finding)) continue;
    finding.code = kind.code;
    if (finding.fix.empty()) finding.fix = kind.fix;
    return;
  }
  finding.code = kOtherFinding;
}

const char* severity_name(Severity severity) {
  return severity == Severity::error ? "error" : severity == Severity::warning ? "warning" : "note";
}

std::string format_finding(const Finding& finding, bool colour, bool full) {
  // Bold place, red errors, magenta warnings, cyan notes.
  const char* const bold = colour ? "\x1b[1m" : "";
  const char* const reset = colour ? "\x1b[0m" : "";
  const char* const hue = !colour                                 ? ""
                          : finding.severity == Severity::error   ? "\x1b[1;31m"
                          : finding.severity == Severity::warning ? "\x1b[1;35m"
                                                                  : "\x1b[1;36m";
  std::string text = bold + finding.file;
  if (finding.line > 0) {
    text += ":" + std::to_string(finding.line);
    if (finding.column > 0) text += ":" + std::to_string(finding.column);
  }
  text += std::string(":") + reset + " " + hue + severity_name(finding.severity) + ":" + reset +
          " " + finding.message;
  if (!full) return text;
  if (!finding.fix.empty()) text += "; fix: " + finding.fix;
  if (!finding.code.empty()) text += " [" + finding.code + "]";
  return text;
}

namespace {
ColourMode g_colour_mode = ColourMode::automatic;
}  // namespace

void set_colour_mode(ColourMode mode) { g_colour_mode = mode; }

bool colour_for(std::FILE* stream) {
  if (const char* no_colour = std::getenv("NO_COLOR"); no_colour && *no_colour) return false;
  if (g_colour_mode != ColourMode::automatic) return g_colour_mode == ColourMode::always;
  const char* term = std::getenv("TERM");
  if (term && std::string_view(term) == "dumb") return false;
  if (stream == stdout) return common::terminal::is_terminal(common::terminal::Stream::output);
  if (stream == stderr) return common::terminal::is_terminal(common::terminal::Stream::error);
  return false;
}

void print_finding(const Finding& finding, std::FILE* stream, bool full) {
  std::fprintf(stream, "%s\n", format_finding(finding, colour_for(stream), full).c_str());
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (shortest form, no
// surrogates, nothing past U+10FFFF); 0 when the bytes there are none.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const unsigned lead = at(0);
  const auto tail = [&](std::size_t k) { return (at(k) & 0xC0u) == 0x80u; };
  if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
    return at(1) >= lo && at(1) <= hi && tail(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
    return at(1) >= lo && at(1) <= hi && tail(2) && tail(3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte >= 0x80) {
          // UTF-8 passes through; a byte that is not part of it (the tables'
          // Latin-1 letters, a damaged name) is read as the Latin-1 letter it
          // would be, so the string stays valid.
          if (const std::size_t n = utf8_sequence(text, i); n > 0) {
            out.append(text.substr(i, n));
            i += n - 1;
            break;
          }
        }
        if (byte < 0x20 || byte >= 0x80) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

void StderrSink::report(const Finding& finding) {
  int& count = counts_[finding.file];
  if (++count > kWarningsPerFile) return;
  erase_progress_line();
  std::fflush(stdout);
  print_finding(finding, stderr, false);
}

bool StderrSink::keeps_next(std::string_view file) {
  auto it = counts_.find(file);
  if (it == counts_.end() || it->second < kWarningsPerFile) return true;
  ++it->second;
  return false;
}

void StderrSink::end_of_file(const std::string& file) {
  const auto it = counts_.find(file);
  if (it == counts_.end()) return;
  const int more = it->second - kWarningsPerFile;
  counts_.erase(it);
  if (more <= 0) return;
  erase_progress_line();
  std::fflush(stdout);
  std::fprintf(stderr, "%s: warning: %d more warnings suppressed\n", file.c_str(), more);
}

DiagnosticSink& diagnostics() { return g_sink ? *g_sink : stderr_sink(); }

ScopedSink::ScopedSink(DiagnosticSink& sink) : previous_(g_sink) { g_sink = &sink; }
ScopedSink::~ScopedSink() { g_sink = previous_; }

void report_note(std::string_view file, int line, std::string message) {
  diagnostics().report({std::string(file), line, Severity::note, std::move(message)});
}

void report_warning(std::string_view file, int line, std::string message) {
  diagnostics().report({std::string(file), line, Severity::warning, std::move(message)});
}

void report_error(std::string_view file, int line, std::string message) {
  diagnostics().report({std::string(file), line, Severity::error, std::move(message)});
}

std::int64_t cut_to_bits(std::int64_t value, int bits, bool is_signed) {
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  const std::uint64_t low = static_cast<std::uint64_t>(value) & mask;
  if (is_signed && (low >> (bits - 1)) != 0) return static_cast<std::int64_t>(low | ~mask);
  return static_cast<std::int64_t>(low);
}

std::string number_text(std::int64_t value, bool hexadecimal) {
  if (!hexadecimal) return std::to_string(value);
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char digits[24];
  std::snprintf(digits, sizeof digits, "%llX", static_cast<unsigned long long>(magnitude));
  return std::string(value < 0 ? "-" : "") + digits;
}

}  // namespace terravel
