// Placeholder until this unit is written.
#include "stages/add_file.h"

namespace terravel {

std::int32_t parse_dec_token(std::string_view) { return 0; }
std::int32_t parse_hex_token(std::string_view) { return 0; }
void apply_add_file(World&, const std::filesystem::path&) {}

}  // namespace terravel
