#include "core/config.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "core/errors.h"

namespace terravel {

void read_config(World& world, const std::filesystem::path& file) {
  std::error_code ec;
  std::ifstream in;
  if (!std::filesystem::is_directory(file, ec)) in.open(file, std::ios::binary);
  if (!in) fail_cannot_open(file.filename().string());
  std::fputs("SYS|Read config.dat...\n", stdout);

  std::string* const targets[] = {nullptr, &world.config.map_path,
                                  &world.config.statics_data_path,
                                  &world.config.statics_index_path};
  std::string line;
  for (std::string* target : targets) {
    if (!std::getline(in, line)) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (target) *target = line;
  }
}

}  // namespace terravel
