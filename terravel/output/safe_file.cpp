#include "output/safe_file.h"

#include <algorithm>
#include <mutex>

#include "core/errors.h"
#include "core/interrupt.h"

namespace terravel {

namespace {

std::vector<std::string> g_unwritten;
std::mutex g_unwritten_lock;  // files of a set may be written on two threads

void note_unwritten(const std::string& name) {
  const std::lock_guard lock(g_unwritten_lock);
  if (std::find(g_unwritten.begin(), g_unwritten.end(), name) == g_unwritten.end())
    g_unwritten.push_back(name);
}

// Every output's trouble goes to standard error, the list of outputs not
// written and the exit status.
class Report final : public common::OutputReport {
 public:
  // An interrupt removes the temporary files, and erases the progress line too.
  Report() { interrupt::install(); }

  void failed(const common::OutputFailure& failure) override {
    warn(failure.text);
    note_unwritten(failure.name);
    note_trouble();
  }
  void not_written(const std::string& name) override { note_unwritten(name); }
  void set_left_incomplete(const std::string& text) override { warn(text); }
  void note(const std::string& text) override { warn(text); }
};

common::OutputReport& report() {
  static Report instance;
  return instance;
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path target)
    : common::OutputFile(std::move(target), report()) {}

OutputSet::OutputSet() : common::OutputSet(report()) {}

OutputFile& OutputSet::add(std::filesystem::path target) {
  return static_cast<OutputFile&>(adopt(std::make_unique<OutputFile>(std::move(target))));
}

bool outputs_may_be_written(const std::vector<OutputTarget>& outputs,
                            const std::vector<std::filesystem::path>& inputs,
                            const std::vector<OutputTarget>& others) {
  const std::vector<std::string> problems = check_output_targets(outputs, inputs, others);
  if (problems.empty()) return true;
  for (const std::string& p : problems) warn(p);
  for (const OutputTarget& t : outputs)
    note_unwritten(t.path.empty() ? t.what : common::shown_path(t.path));
  note_trouble();
  return false;
}

void report_unwritten_outputs() {
  if (g_unwritten.empty()) return;
  std::string names;
  for (const std::string& n : g_unwritten) names += (names.empty() ? "" : ", ") + n;
  warn("not written: " + names);
  g_unwritten.clear();
}

}  // namespace terravel
