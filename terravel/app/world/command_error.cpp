#include "app/world/command_error.h"

#include "core/errors.h"
#include "scripts/table_text.h"
#include "stages/bitmaps.h"

namespace terravel {

namespace {

// The file an error of the common path is about, as the user would type it.
std::string error_file(const FatalError& e) {
  if (const auto* table = dynamic_cast<const MissingTable*>(&e))
    return table->file().generic_string();
  if (const auto* bitmap = dynamic_cast<const BitmapFileError*>(&e))
    return bitmap->file().generic_string();
  return e.path();
}

}  // namespace

std::string command_line_error_text(const FatalError& e) {
  const std::string file = error_file(e);
  const std::string cause = error_cause(e.what(), file);
  return file.empty() ? cause : file + ": " + cause;
}

void print_command_line_error(const FatalError& e) {
  const std::string file = error_file(e);
  print_error(file, error_cause(e.what(), file));
}

}  // namespace terravel
