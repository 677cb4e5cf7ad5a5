/*
 * Carries findings about input files from the code that makes them to the place where they are
 * shown. The report functions build a Finding and pass it to the sink in force: the one a
 * ScopedSink put there, else a shared StderrSink. That sink prints the first twenty findings for a
 * file in the short form and counts the later ones, until end_of_file writes how many there were
 * and drops the count; a reading should therefore end with that call. Catalogue look-up, colour
 * choice, JSON quoting and two helpers for numbers stand beside this path.
 */
#include "core/diagnostics.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "common/terminal.h"
#include "core/progress.h"

namespace terravel {

namespace {

DiagnosticSink* g_sink = nullptr;

// Made on first use and kept for the rest of the process, so its counts per file last from one
// report to the next.
DiagnosticSink& stderr_sink() {
  static StderrSink sink;
  return sink;
}

}  // namespace

// An empty fix here leaves the finding's own fix empty in complete_finding, and format_finding
// then drops the fix part.
const std::vector<FindingKind>& finding_kinds() {
  // Codes are never reused: a finding that goes leaves its code unused. The
  // guide's table of codes (docs/rule-tables.md) has a row for each.
  static const std::vector<FindingKind> kinds = {
      {"C001", "create config.dat, or run in the world's folder"},
      {"C002", "add the missing lines to config.dat"},
      {"C003", "remove the blanks at the end of the line"},
      {"A001", ""},
      {"A002", "join the comment's words with '_'"},
      {"A003", "complete the last record"},
      {"A004", "shorten the note to 8 characters or fewer"},
      {"A005", "move the record inside the map, or remove it"},
      {"A006", "a comment is one token of ten #, e.g. ##########_market"},
      {"B001", "save it as 24-bit, 32-bit or 8-bit with a palette, or as PNG"},
      {"B002",
       "repaint those pixels in a named colour (a pencil, without smoothing), or name the "
       "colour in a colour table"},
      {"B003", "paint mapz.bmp in greys only"},
      {"B004", "run tupfex on bmp/karte.bmp"},
      {"B005", ""},
      {"B006", ""},
      {"T001", "restore the file, or run terravel in the world's folder (-C DIR)"},
      {"T002", "write colours without '#': 1F6B2A, not #1F6B2A"},
      {"T003", "remove the blank before the comma"},
      {"T004", "end the line right after slot 11's value"},
      {"T005", "remove the blank line"},
      {"T006", "write a title of 4 characters or more"},
      {"T007", "shorten the title"},
      {"T008", "complete the record at the end of the file, or remove it"},
      {"T009", "give slot 11 a second value other than 0, or none"},
      {"T010", "make the tile count the number of tile ids listed"},
      {"T011", "end the line after the group's last tile id"},
      {"T012", "give the group a name line of 4 to 28 characters"},
      {"T013", "end the choice line with '/'"},
      {"T014", "begin the block with its header line, then the colour"},
      {"T015", "shorten the comment"},
      {"T016", "shorten the line"},
      {"T017", "shorten the line to 98 characters"},
      {"T018", "keep at most 10 coast pairs"},
      {"T019", "give the rule one own colour and one other colour; write a rule per colour"},
      {"T020", "add a group of that number to texture_area.txt, or name a group it has"},
      {"T021", "remove the later record"},
      {"T022", "add the missing half of the coast pair"},
      {"T023", "name the colour in a colour table"},
      {"T024", "use a value that the file format keeps"},
      {"T025", ""},
      {"T026", ""},
      {"T027", "remove the line: these tables take no headings or comment lines"},
      {"T028", "begin the group header with '/'"},
      {"T029", "mend the line named: what follows it is read as garbage records"},
      {"T030", "mend the line where the reading goes out of step"},
  };
  return kinds;
}

const char* hash_colour_or(std::string_view read, const char* code) {
  // The hex digit after '#' tells a colour from a comment: "#1F6B2A" gives T002,
  // "##########_market" and a lone "#" give `code`. The cast keeps a Latin-1 letter from reaching
  // isxdigit as a negative number, which is undefined.
  return read.size() > 1 && read[0] == '#' && std::isxdigit(static_cast<unsigned char>(read[1]))
             ? "T002"
             : code;
}

void complete_finding(Finding& finding) {
  // Set before the search, which goes by the code. The catalogue has no entry for kOtherFinding,
  // so such a finding keeps an empty fix.
  if (finding.code.empty()) finding.code = kOtherFinding;
  if (!finding.fix.empty()) return;
  for (const FindingKind& kind : finding_kinds())
    if (finding.code == kind.code) {
      finding.fix = kind.fix;
      return;
    }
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
  // The colon is made a std::string because two plain character pointers cannot be added.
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
  // Comes before the mode, so NO_COLOR wins even over ColourMode::always. Set but empty, it counts
  // as not set.
  if (const char* no_colour = std::getenv("NO_COLOR"); no_colour && *no_colour) return false;
  if (g_colour_mode != ColourMode::automatic) return g_colour_mode == ColourMode::always;
  const char* term = std::getenv("TERM");
  if (term && std::string_view(term) == "dumb") return false;
  if (stream == stdout) return common::terminal::is_terminal(common::terminal::Stream::output);
  if (stream == stderr) return common::terminal::is_terminal(common::terminal::Stream::error);
  // In automatic mode a stream other than the two standard ones gets no colour.
  return false;
}

void print_finding(const Finding& finding, std::FILE* stream, bool full) {
  std::fprintf(stream, "%s\n", format_finding(finding, colour_for(stream), full).c_str());
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (shortest form, no
// surrogates, nothing past U+10FFFF); 0 when the bytes there are none.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
  // Gives 0 past the end. As 0 is no continuation byte, a sequence cut off by the end of the text
  // fails the tests below without a bounds check of their own.
  const auto at = [&](std::size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const unsigned lead = at(0);
  const auto tail = [&](std::size_t k) { return (at(k) & 0xC0u) == 0x80u; };
  // C0 and C1 are left out as leads: they could only spell characters below 0x80 in a longer form.
  if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // After E0, a second byte below A0 would be a form longer than needed; after ED, one above 9F
    // would be a surrogate (ED A0 80 is U+D800).
    const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
    return at(1) >= lo && at(1) <= hi && tail(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // The same for four bytes: F0 needs 90 or more to be the shortest form, and F4 followed by 90
    // would already be U+110000.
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
            // The loop's own ++i steps over the last byte: for C3 A9, n is 2 and i moves by 1
            // here.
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
  // Counts past the limit too, since end_of_file works out the number of unprinted findings from
  // the total.
  if (++count > kWarningsPerFile) return;
  erase_progress_line();
  // Standard output may be buffered; what was written there earlier has to come out first, or it
  // would show after the finding.
  std::fflush(stdout);
  print_finding(finding, stderr, false);
}

bool StderrSink::keeps_next(std::string_view file) {
  // The map's transparent comparison finds a string_view without building a std::string.
  auto it = counts_.find(file);
  if (it == counts_.end() || it->second < kWarningsPerFile) return true;
  // The caller makes no report after a no, so the finding is counted here. With 20 counted, the
  // 21st gets a no and the count becomes 21. After a yes, report does the counting.
  ++it->second;
  return false;
}

void StderrSink::end_of_file(const std::string& file) {
  const auto it = counts_.find(file);
  if (it == counts_.end()) return;
  const int more = it->second - kWarningsPerFile;
  // Erased even when nothing was held back, so that the next reading of the same file starts from
  // zero. `more` is taken first because the iterator ends here: 23 counted findings make it 3.
  counts_.erase(it);
  if (more <= 0) return;
  erase_progress_line();
  std::fflush(stdout);
  std::fprintf(stderr, "%s: warning: %d more warnings suppressed\n", file.c_str(), more);
}

DiagnosticSink& diagnostics() { return g_sink ? *g_sink : stderr_sink(); }

// Saves the old sink before replacing it, so scopes can nest if they end in reverse order. Only
// the address is kept: `sink` must outlive this object.
ScopedSink::ScopedSink(DiagnosticSink& sink) : previous_(g_sink) { g_sink = &sink; }
ScopedSink::~ScopedSink() { g_sink = previous_; }

void report_note(std::string_view file, int line, const char* code, std::string message) {
  Finding finding{std::string(file), line, Severity::note, std::move(message)};
  // `code` must not be null, though it may be empty. The fix stays unset, since complete_finding
  // is not run on this path.
  finding.code = code;
  diagnostics().report(finding);
}

void report_warning(std::string_view file, int line, const char* code, std::string message) {
  Finding finding{std::string(file), line, Severity::warning, std::move(message)};
  finding.code = code;
  diagnostics().report(finding);
}

void report_error(std::string_view file, int line, const char* code, std::string message) {
  Finding finding{std::string(file), line, Severity::error, std::move(message)};
  finding.code = code;
  diagnostics().report(finding);
}

std::int64_t cut_to_bits(std::int64_t value, int bits, bool is_signed) {
  // `bits` must be 1 to 63: a shift by 64 is undefined. For 8 bits the mask is 255, and 300 is cut
  // to 44.
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  const std::uint64_t low = static_cast<std::uint64_t>(value) & mask;
  // A set top bit means a negative number, so the bits above are filled with ones: 200 in 8 signed
  // bits becomes -56.
  if (is_signed && (low >> (bits - 1)) != 0) return static_cast<std::int64_t>(low | ~mask);
  return static_cast<std::int64_t>(low);
}

std::string number_text(std::int64_t value, bool hexadecimal) {
  if (!hexadecimal) return std::to_string(value);
  // Negated as unsigned, because the lowest int64 has no positive counterpart. The sign is put in
  // front afterwards: -255 gives "-FF".
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char digits[24];
  std::snprintf(digits, sizeof digits, "%llX", static_cast<unsigned long long>(magnitude));
  return std::string(value < 0 ? "-" : "") + digits;
}

}  // namespace terravel
