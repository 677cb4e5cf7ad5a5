#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/output_file.h"

namespace terravel {

// The one way terravel writes a file: common::OutputFile (see there what an
// output path may name and what happens to it), reporting through terravel's
// diagnostics. Every failure prints one message naming the file on standard
// error, marks the run as troubled (exit status 2) and adds the file to the
// outputs named by report_unwritten_outputs(). Temporary files are removed
// when the process is interrupted; the interrupt also erases the progress
// line and puts the terminal back (core/interrupt.h).
class OutputFile : public common::OutputFile {
 public:
  explicit OutputFile(std::filesystem::path target);
};

// Files that are replaced together or not at all (see common::OutputSet),
// reporting as OutputFile does.
//
//   OutputSet set;
//   OutputFile& index = set.add(config.statics_index_path);
//   OutputFile& data = set.add(config.statics_data_path);
//   ... write both ...
//   if (!set.commit()) { the old files stand, and stderr said why }
class OutputSet : public common::OutputSet {
 public:
  OutputSet();
  OutputFile& add(std::filesystem::path target);
};

using common::check_output_targets;
using common::OutputTarget;

// Prints the problems found by check_output_targets on standard error, adds
// the outputs to the ones not written and marks the run as troubled. True when
// there was none, so a job reads `if (!outputs_may_be_written(...)) return;`.
bool outputs_may_be_written(const std::vector<OutputTarget>& outputs,
                            const std::vector<std::filesystem::path>& inputs,
                            const std::vector<OutputTarget>& others = {});

// Standard error's last line after a run in which outputs failed: "terravel:
// not written: A, B". Prints nothing when every output was written; forgets
// the list afterwards.
void report_unwritten_outputs();

}  // namespace terravel
