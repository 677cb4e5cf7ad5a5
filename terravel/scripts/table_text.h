#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors.h"

namespace terravel {

// The text of one rule table, held in memory, and the name its findings give
// it (a table read from a folder is named by its path). The readers of the
// tables take their text in this form; each also has a form that reads the
// table from a scripts folder.
struct TableText {
  std::string_view text;
  std::string_view name;
};

// The common error path of a rule table that cannot be read. It also names
// the file, so that `terravel check` reports it there.
class MissingTable : public FatalError {
 public:
  MissingTable(const FatalError& error, std::filesystem::path file)
      : FatalError(error), file_(std::move(file)) {}
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

// A rule table read from its file into memory.
class TableFile {
 public:
  // Reads scripts_dir/file_name, or takes the common error path with
  // "\nError: Can't open FILE_NAME." (a MissingTable). A table that holds
  // binary content (a NUL byte or another control character that no text
  // holds) takes the same path, after an error naming the byte's line: read
  // as text, such garbage would become records of colour 000000.
  TableFile(const std::filesystem::path& scripts_dir, std::string_view file_name);

  // Valid for the life of this object.
  TableText text() const { return {text_, name_}; }

 private:
  void refuse_binary_content() const;

  std::string text_;
  std::string name_;
  std::string file_name_;
};

// The bytes of an input file; nothing when it cannot be read (see input_is_file).
std::optional<std::string> read_input_file(const std::filesystem::path& path);

}  // namespace terravel
