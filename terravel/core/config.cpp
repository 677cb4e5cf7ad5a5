#include "core/config.h"

#include <cstdio>
#include <fstream>
#include <string>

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

void read_paths(std::ifstream& in, const std::filesystem::path& file, Config& config) {
  std::string* const targets[] = {nullptr, &config.map_path, &config.statics_data_path,
                                  &config.statics_index_path};
  static const char* const kWhat[] = {"", "the map file path", "the statics data file path",
                                      "the statics index file path"};
  std::string line;
  for (std::size_t i = 0; i < std::size(targets); ++i) {
    if (!std::getline(in, line)) {
      report_warning(file.string(), static_cast<int>(i) + 1,
                     "line " + std::to_string(i + 1) + " (" + kWhat[i] +
                         ") is missing; it stays as it was" +
                         (i + 1 < std::size(targets) ? ", and so do the lines after it" : ""));
      break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (targets[i] && !line.empty() && (line.back() == ' ' || line.back() == '\t')) {
      // Read as written, as ever; but a blank there is hardly ever meant.
      const std::size_t end = line.find_last_not_of(" \t") + 1;
      Finding f{file.string(), static_cast<int>(i) + 1, Severity::warning,
                "line " + std::to_string(i + 1) + " (" + kWhat[i] + ") ends in a blank: \"" + line +
                    "\" names another file than \"" + line.substr(0, end) + "\""};
      f.column = static_cast<int>(end) + 1;
      f.fix = "remove the blanks at the end of the line";
      diagnostics().report(f);
    }
    if (targets[i]) *targets[i] = line;
  }
}

}  // namespace

void read_config(World& world, const std::filesystem::path& file) {
  std::ifstream in;
  if (!open_config(file, in)) fail_cannot_open(file.filename().string(), file.generic_string());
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
