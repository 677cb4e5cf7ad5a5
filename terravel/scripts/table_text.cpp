#include "scripts/table_text.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "core/input_file.h"

namespace terravel {

std::optional<std::string> read_input_file(const std::filesystem::path& path) {
  if (!input_is_file(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return raw;
}

TableFile::TableFile(const std::filesystem::path& scripts_dir, std::string_view file_name)
    : name_((scripts_dir / file_name).string()) {
  std::optional<std::string> raw = read_input_file(scripts_dir / file_name);
  if (!raw) {
    try {
      fail_cannot_open(file_name);
    } catch (const FatalError& e) {
      throw MissingTable(e, scripts_dir / file_name);
    }
  }
  text_ = std::move(*raw);
}

}  // namespace terravel
