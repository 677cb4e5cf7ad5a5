#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace terravel {

// What the readers of the input files find wrong with them. A finding names
// the file and the line (0 when it concerns the file as a whole, as for a
// bitmap); an error is a finding where the compile takes the error path, and a
// note tells of something that is often meant (one-pixel lines, a bitmap
// smaller than the map for a quick try).
enum class Severity { note, warning, error };

struct Finding {
  Finding() = default;
  Finding(std::string file_, int line_, Severity severity_, std::string message_,
          bool shift_ = false)
      : file(std::move(file_)),
        line(line_),
        severity(severity_),
        message(std::move(message_)),
        shift(shift_) {}

  std::string file;
  int line = 0;
  Severity severity = Severity::warning;
  std::string message;
  // The reading of the file goes out of step here: what follows in the file
  // is read wrongly because of this.
  bool shift = false;
  int column = 0;    // 1 for the first character; 0 when not known
  std::string code;  // stable: "T012"; see finding_kinds
  std::string fix;   // what mends it, when that is plain ("" otherwise)
};

// One entry of the catalogue of findings: a code and what mends such a
// finding ("" when that is not plain). The code of a finding is given where
// it is made; the guide's table of codes (docs/rule-tables.md) explains each.
struct FindingKind {
  const char* code;
  const char* fix;
};
const std::vector<FindingKind>& finding_kinds();
// Gives a finding without a code kOtherFinding, and one without a fix the
// catalogue's fix for its code.
void complete_finding(Finding& finding);
// The code of a finding about text that was read where something else was
// expected: T002 when that text is a colour copied with its '#' ("#1F6B2A"),
// `code` otherwise.
const char* hash_colour_or(std::string_view read, const char* code);
// The code of a finding that names none.
inline constexpr const char* kOtherFinding = "X000";

// "FILE:LINE:COLUMN: warning: MESSAGE; fix: FIX [CODE]" (without the line or
// column where they are not known; without the fix or code where there is none,
// or when not `full`: the compile's readers keep their short lines).
std::string format_finding(const Finding& finding, bool colour = false, bool full = true);
// "warning", "error", "note".
const char* severity_name(Severity severity);

// Whether findings written to `stream` are coloured: --color=always, never, or
// auto (only on a terminal); never when NO_COLOR is set.
enum class ColourMode { automatic, always, never };
void set_colour_mode(ColourMode mode);
bool colour_for(std::FILE* stream);

// Writes one finding and a line break to `stream`, coloured as colour_for says.
void print_finding(const Finding& finding, std::FILE* stream, bool full = true);

// `text` as a JSON string, quotes included.
std::string json_string(std::string_view text);

// Where findings go. The compile and extraction jobs print them on standard
// error; `terravel check` collects them.
class DiagnosticSink {
 public:
  virtual ~DiagnosticSink() = default;
  virtual void report(const Finding& finding) = 0;
  // Whether the next finding about `file` is kept (printed or collected). A
  // sink that keeps only so many per file says no past them and counts the
  // finding as made, so that a reader need not build the text of a message
  // nobody will see.
  virtual bool keeps_next(std::string_view file) {
    (void)file;
    return true;
  }
  // A reading of `file` is over.
  virtual void end_of_file(const std::string& file) { (void)file; }
};

// Prints each finding on standard error, at most kWarningsPerFile of them per
// reading of a file; when the reading ends, one line says how many more there
// were.
class StderrSink : public DiagnosticSink {
 public:
  static constexpr int kWarningsPerFile = 20;
  void report(const Finding& finding) override;
  bool keeps_next(std::string_view file) override;
  void end_of_file(const std::string& file) override;

 private:
  std::map<std::string, int, std::less<>> counts_;
};

// The sink of this process: a StderrSink unless a ScopedSink is in force.
DiagnosticSink& diagnostics();

// Sends the findings of its lifetime to another sink.
class ScopedSink {
 public:
  explicit ScopedSink(DiagnosticSink& sink);
  ~ScopedSink();
  ScopedSink(const ScopedSink&) = delete;
  ScopedSink& operator=(const ScopedSink&) = delete;

 private:
  DiagnosticSink* previous_;
};

// `code` is the finding's code in the catalogue of findings.
void report_note(std::string_view file, int line, const char* code, std::string message);
void report_warning(std::string_view file, int line, const char* code, std::string message);
void report_error(std::string_view file, int line, const char* code, std::string message);

// A value that a file format keeps in fewer bits than were written: the value
// that survives in `bits` bits (two's complement when `is_signed`).
std::int64_t cut_to_bits(std::int64_t value, int bits, bool is_signed);

}  // namespace terravel

namespace terravel {

// Whether a value fits the bits a format keeps it in.
constexpr bool fits_unsigned(std::int64_t value, int bits) {
  return value >= 0 && value < (std::int64_t{1} << bits);
}
constexpr bool fits_signed(std::int64_t value, int bits) {
  return value >= -(std::int64_t{1} << (bits - 1)) && value < (std::int64_t{1} << (bits - 1));
}

// A number as a message shows it: decimal, or hexadecimal as the tables write it.
std::string number_text(std::int64_t value, bool hexadecimal);

}  // namespace terravel
