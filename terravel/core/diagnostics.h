#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace terravel {

// What the readers of the input files find wrong with them. A finding names
// the file and the line (0 when it concerns the file as a whole, as for a
// bitmap); an error is a finding where the compile takes the error path, and a
// note tells of something that is often meant (one-pixel lines, a bitmap
// smaller than the map for a quick try).
enum class Severity { note, warning, error };

struct Finding {
  std::string file;
  int line = 0;
  Severity severity = Severity::warning;
  std::string message;
  // The reading of the file goes out of step here: what follows in the file
  // is read wrongly because of this.
  bool shift = false;
};

// "FILE:LINE: warning: MESSAGE" ("FILE: ..." without a line).
std::string format_finding(const Finding& finding);

// Where findings go. The compile and extraction jobs print them on standard
// error; `terravel check` collects them.
class DiagnosticSink {
 public:
  virtual ~DiagnosticSink() = default;
  virtual void report(const Finding& finding) = 0;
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

void report_note(std::string_view file, int line, std::string message);
void report_warning(std::string_view file, int line, std::string message);
void report_error(std::string_view file, int line, std::string message);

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
