#pragma once

// Inside the picture reader: what each format's decoder offers.

#include <memory>
#include <string>

#include "common/picture.h"

namespace common {

struct PictureReader::Impl {
  PictureInfo info;
  virtual ~Impl() = default;
  virtual void read(int rows, int columns, bool top_first, const BandFn& band) = 0;
  // Rows first .. end - 1 in file order, on any thread; only where
  // rows_anywhere() (the base reads none).
  virtual bool rows_anywhere() const { return false; }
  virtual void read_rows(int, int, int, const BandFn&) const {}
  // Rows y_begin .. y_end - 1 from the top; by default the rows from the top
  // are decoded and the first ones passed over.
  virtual void read_part(int y_begin, int y_end, int x_begin, int x_end, const BandFn& band);
};

// Reads a PNG's header, the file starting with the PNG signature
// (picture_png.cpp, or picture_png_none.cpp where there is no libpng).
std::unique_ptr<PictureReader::Impl> open_png(const File& file, std::uint64_t size);

}  // namespace common
