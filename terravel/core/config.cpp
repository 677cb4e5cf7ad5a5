#include "core/config.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "core/errors.h"
#include "core/input_file.h"

namespace terravel {

void read_config(World& world, const std::filesystem::path& file) {
  std::ifstream in;
  if (input_is_file(file)) in.open(file, std::ios::binary);
  if (!in.is_open()) fail_cannot_open(file.filename().string());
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
