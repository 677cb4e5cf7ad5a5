/*
 * Reads the output paths out of config.dat, by line position rather than by key. Both public
 * functions open the file through open_config and share read_paths; they differ in how they treat
 * a file that cannot be opened and in the console line. Findings about the lines are reported in
 * both cases.
 */
#include "core/config.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/platform.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/input_file.h"
#include "core/progress.h"

namespace terravel {

namespace {

bool open_config(const std::filesystem::path& file, std::ifstream& in) {
  if (input_is_file(file)) in.open(file, std::ios::binary);
  return in.is_open();
}

// The lines hold UTF-8 text, kept as it is: the paths are made from it where
// they are used.
void read_paths(std::ifstream& in, const std::filesystem::path& path, Config& config) {
  const std::string file = common::path_utf8(path);
  std::string* const targets[] = {nullptr, &config.map_path, &config.statics_data_path,
                                  &config.statics_index_path};
  static const char* const kWhat[] = {"", "the map file path", "the statics data file path",
                                      "the statics index file path"};
  std::string line;
  for (std::size_t i = 0; i < std::size(targets); ++i) {
    if (!std::getline(in, line)) {
      report_warning(file, static_cast<int>(i) + 1, "C002",
                     "line " + std::to_string(i + 1) + " (" + kWhat[i] +
                         ") is missing; it stays as it was" +
                         (i + 1 < std::size(targets) ? ", and so do the lines after it" : ""));
      break;
    }
    // The file is opened in binary mode, so a CR LF line end leaves its '\r' here; it must go
    // before the test for blanks.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (targets[i] && !line.empty() && (line.back() == ' ' || line.back() == '\t')) {
      // Read as written, as ever; but a blank there is hardly ever meant.
      const std::size_t end = line.find_last_not_of(" \t") + 1;
      Finding f{file, static_cast<int>(i) + 1, Severity::warning,
                "line " + std::to_string(i + 1) + " (" + kWhat[i] + ") ends in a blank: \"" + line +
                    "\" names another file than \"" + line.substr(0, end) + "\""};
      // Columns count from 1: for "a.mul " the text ends at 5, so column 6 is the first blank. A
      // line of blanks only gives column 1.
      f.column = static_cast<int>(end) + 1;
      f.code = "C003";
      f.fix = "remove the blanks at the end of the line";
      diagnostics().report(f);
    }
    // An empty line is stored too and clears the path; only a missing line keeps the old one.
    if (targets[i]) *targets[i] = line;
  }
}

}  // namespace

void read_config(World& world, const std::filesystem::path& file) {
  std::ifstream in;
  if (!open_config(file, in)) {
    std::string shown = common::path_utf8(file);
    // The message shows the path with '/' on each platform, including those whose separator is a
    // backslash.
    std::replace(shown.begin(), shown.end(),
                 static_cast<char>(std::filesystem::path::preferred_separator), '/');
    fail_cannot_open(common::path_utf8(file.filename()), shown);
  }
  say("SYS|Read config.dat...\n");
  read_paths(in, file, world.config);
}

bool read_config_paths(const std::filesystem::path& file, Config& config) {
  std::ifstream in;
  if (!open_config(file, in)) return false;
  read_paths(in, file, config);
  return true;
}

}  // namespace terravel
