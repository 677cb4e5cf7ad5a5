#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/diagnostics.h"

namespace terravel {

// `terravel check`: reads every table of the world in `root` (the current
// folder when empty) with the readers of the compile and extraction jobs, then
// looks at what the tables mean together and at the two bitmaps. Writes no
// file and prints nothing; the findings come back ordered by file and line.
std::vector<Finding> check_world(const std::filesystem::path& root = {});

struct CheckOptions {
  bool quiet = false;  // only the summary line
};

// Runs check_world on the current folder and prints one line per finding and
// a summary line on `out`. Returns check_status.
int run_check(const CheckOptions& options, std::FILE* out = stdout);

// "check: N errors, M warnings" (and notes, if any): the last line of a check.
std::string check_summary(const std::vector<Finding>& findings);
// 0 when there is no error or warning (notes do not count), 1 otherwise.
int check_status(const std::vector<Finding>& findings);

}  // namespace terravel
