#include "core/diagnostics.h"

#include <cstdio>

#include "core/progress.h"

namespace terravel {

namespace {

DiagnosticSink* g_sink = nullptr;

DiagnosticSink& stderr_sink() {
  static StderrSink sink;
  return sink;
}

}  // namespace

std::string format_finding(const Finding& finding) {
  std::string text = finding.file;
  if (finding.line > 0) text += ":" + std::to_string(finding.line);
  text += finding.severity == Severity::error     ? ": error: "
          : finding.severity == Severity::warning ? ": warning: "
                                                  : ": note: ";
  text += finding.message;
  return text;
}

void StderrSink::report(const Finding& finding) {
  int& count = counts_[finding.file];
  if (++count > kWarningsPerFile) return;
  erase_progress_line();
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", format_finding(finding).c_str());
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
