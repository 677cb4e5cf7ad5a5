#pragma once

#include <filesystem>
#include <string>

#include "common/platform.h"

namespace terravel {

// Inputs are read only from regular files (or links to them). Anything else is
// refused before it is opened: a FIFO would keep the program waiting for a
// writer, a device could feed it without end, a folder holds no data.

// What the path names when that is not a file ("a folder", "a FIFO", "a
// device", "a socket"); "" for a regular file and for a path that does not
// exist, whose open then fails as usual.
std::string what_is_not_a_file(const std::filesystem::path& path);
// The same for a file of the given kind, such as one already opened.
std::string what_is_not_a_file(common::FileKind kind);

// True when `path` may be opened as an input. Otherwise says on standard error
// "PATH is a FIFO, not a file: it is not read" and returns false; the caller
// then goes on as for a file that cannot be opened.
bool input_is_file(const std::filesystem::path& path);

}  // namespace terravel
