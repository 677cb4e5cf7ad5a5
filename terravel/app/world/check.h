#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "scripts/tables.h"

namespace terravel {

// `terravel check`: reads every table of the world in `root` (the current
// folder when empty) with the readers of the compile and extraction jobs, then
// looks at what the tables mean together and at the two bitmaps. Writes no
// file and prints nothing; the findings come back ordered by file and line.
std::vector<Finding> check_world(const std::filesystem::path& root = {});

enum class CheckFormat { text, json, sarif };

struct CheckOptions {
  bool quiet = false;  // only the summary line (text)
  CheckFormat format = CheckFormat::text;
};

// Runs check_world on the current folder and prints one line per finding and
// a summary line on `out` (text), a JSON array of the findings (json) or a
// SARIF 2.1.0 log of them (sarif). Returns check_status.
int run_check(const CheckOptions& options, std::FILE* out = stdout);

// The compile's one warning about the colours of `karte` that no colour table
// of `tables` names: how many, their pixels and the first of them.
void warn_unnamed_colours(const std::filesystem::path& karte, const RuleTables& tables);

// The findings as a JSON array, one object per finding: file, line, column,
// severity, code, message, fix (line and column 0 where not known).
std::string findings_json(const std::vector<Finding>& findings);
// The findings as a SARIF 2.1.0 log, a rule for each code found.
std::string findings_sarif(const std::vector<Finding>& findings);

// "check: N errors, M warnings" (and notes, if any): the last line of a check.
std::string check_summary(const std::vector<Finding>& findings);
// 0 when there is no error or warning (notes do not count), 1 otherwise.
int check_status(const std::vector<Finding>& findings);

}  // namespace terravel
