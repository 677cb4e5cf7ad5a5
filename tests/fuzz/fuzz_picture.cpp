// The reader of painted pictures on its own: a file of any bytes is refused
// with a message or read, and a picture read reads the same whichever way its
// bands come, however much of it is asked for and from which row on.

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/picture.h"
#include "terravel_fuzz.h"

namespace {

// Rows of the picture's top-left `columns` x `rows` pixels, as the reader hands them.
std::vector<std::uint8_t> read_part(const common::File& file, std::uint64_t size, int rows,
                                    int columns, bool top_first) {
  common::PictureReader reader(file, size);
  const int w = std::min(columns, reader.info().width);
  const int h = std::min(rows, reader.info().height);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  std::vector<bool> seen(static_cast<std::size_t>(h));
  reader.read(rows, columns, top_first, [&](int y0, int n, const std::uint8_t* const* pixels) {
    if (n <= 0 || n > common::kPictureBand || y0 < 0 || y0 + n > h) std::abort();
    for (int i = 0; i < n; ++i) {
      if (seen[static_cast<std::size_t>(y0 + i)]) std::abort();  // every row once
      seen[static_cast<std::size_t>(y0 + i)] = true;
      std::memcpy(out.data() + static_cast<std::size_t>(y0 + i) * static_cast<std::size_t>(w) * 3,
                  pixels[i], static_cast<std::size_t>(w) * 3);
    }
  });
  // Rows without pixels are not handed on.
  for (bool s : seen)
    if (s != (w > 0)) std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const auto path = fuzz::put_file("bmp/karte.bmp", input);
  common::File file;
  if (file.open_to_read(path)) std::abort();
  std::string message;
  std::vector<std::uint8_t> whole;
  try {
    common::PictureReader reader(file, size);
    const common::PictureInfo info = reader.info();
    // Past a few thousand pixels the comparisons cost more than they find.
    if (std::int64_t{std::max(info.width, 1)} * std::max(info.height, 1) > 1 << 20) return 0;
    whole = read_part(file, size, 1 << 30, 1 << 30, true);
    const std::vector<std::uint8_t> in_file_order = read_part(file, size, 1 << 30, 1 << 30, false);
    if (in_file_order != whole) std::abort();
    // A part is the same pixels as the whole holds there.
    const int rows = info.height / 2 + 1, columns = info.width / 3 + 1;
    const std::vector<std::uint8_t> part = read_part(file, size, rows, columns, false);
    const int w = std::min(columns, info.width), h = std::min(rows, info.height);
    for (int y = 0; y < h && w > 0; ++y)
      if (std::memcmp(
              part.data() + static_cast<std::size_t>(y * w) * 3,
              whole.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(info.width) * 3,
              static_cast<std::size_t>(w) * 3) != 0)
        std::abort();
    // Rows from anywhere are the rows of the whole, each once, in the range.
    if (reader.rows_anywhere()) {
      const int first = info.height / 3, end = info.height - info.height / 5;
      const std::size_t row = static_cast<std::size_t>(info.width) * 3;
      std::vector<bool> seen(static_cast<std::size_t>(info.height));
      reader.read_rows(first, end, 1 << 30, [&](int y0, int n, const std::uint8_t* const* pixels) {
        if (n <= 0 || n > common::kPictureBand || y0 < first || y0 + n > end) std::abort();
        for (int i = 0; i < n; ++i) {
          const auto y = static_cast<std::size_t>(y0 + i);
          if (seen[y] || std::memcmp(pixels[i], whole.data() + y * row, row) != 0) std::abort();
          seen[y] = true;
        }
      });
      if (info.width > 0 && std::count(seen.begin(), seen.end(), true) != end - first) std::abort();
    }
  } catch (const common::PictureError& e) {
    message = e.what();
    // One line, with what would do.
    if (message.find('\n') != std::string::npos || message.find("; fix: ") == std::string::npos)
      std::abort();
  }
  return 0;
}
