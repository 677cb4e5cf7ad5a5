/*
 * Loads a rule table whole into memory and refuses one whose bytes are not text. The TableFile
 * constructor does both, so an object that exists has passed the check. An unreadable file and a
 * binary one end alike, in a MissingTable made from the FatalError of fail_cannot_open plus the
 * path; the binary one is first reported with its line and byte offset.
 */
#include "scripts/table_text.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

#include "core/diagnostics.h"
#include "core/input_file.h"

namespace terravel {

std::optional<std::string> read_input_file(const std::filesystem::path& path) {
  if (!input_is_file(path)) return std::nullopt;
  // Binary mode keeps each CR, so offsets count the file's real bytes; TextReader folds CR LF
  // later.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return raw;
}

TableFile::TableFile(const std::filesystem::path& scripts_dir, std::string_view file_name)
    : name_((scripts_dir / file_name).string()), file_name_(file_name) {
  std::optional<std::string> raw = read_input_file(scripts_dir / file_name);
  if (!raw) {
    // This call must not return: raw is empty and is dereferenced below.
    try {
      fail_cannot_open(file_name);
    } catch (const FatalError& e) {
      throw MissingTable(e, scripts_dir / file_name);
    }
  }
  text_ = std::move(*raw);
  refuse_binary_content();
}

namespace {

// Bytes that no text holds: NUL and the control characters other than the
// white space (tab, line ends, vertical tab, form feed) and the end-of-file
// mark 1A that old editors leave.
bool is_binary(unsigned char c) {
  // Needs an unsigned value: byte E9 as a signed char is -23, which would pass for a control
  // character.
  return c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != 0x1A;
}

}  // namespace

void TableFile::refuse_binary_content() const {
  const auto at = std::find_if(text_.begin(), text_.end(),
                               [](char c) { return is_binary(static_cast<unsigned char>(c)); });
  if (at == text_.end()) return;
  const auto offset = static_cast<std::size_t>(at - text_.begin());
  const int line = 1 + static_cast<int>(std::count(text_.begin(), at, '\n'));
  char code[8];
  std::snprintf(code, sizeof code, "%02X", static_cast<unsigned char>(*at));
  report_error(name_, line, "X000",
               std::string(*at == 0 ? "a NUL byte" : "the control character ") +
                   (*at == 0 ? "" : code) + " at byte " + std::to_string(offset) +
                   ": a rule table is plain text, and this one holds binary content");
  try {
    fail_cannot_open(file_name_);
  } catch (const FatalError& e) {
    throw MissingTable(e, name_);
  }
}

}  // namespace terravel
