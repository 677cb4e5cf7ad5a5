#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "pixel_cleaner.h"

namespace tupfex {

// A bitmap that cannot be read or written; what() says which file and why.
class BitmapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A BMP file kept as it was read, with its pixels decoded to colours. Saving writes the
// same headers, colour table, row order and pixel format back and re-encodes only the
// pixels whose colour changed, so a 24-bit file stays a 24-bit file.
//
// Reads uncompressed bitmaps of 1, 4, 8, 24 and 32 bits per pixel, stored bottom-up or
// top-down. The colour of a pixel is its red, green and blue (the fourth byte of a 32-bit
// pixel is left as it is).
class BitmapFile {
 public:
  static BitmapFile Load(const std::filesystem::path& path);
  // `name` stands for the file in error messages.
  static BitmapFile FromBytes(std::vector<std::uint8_t> bytes, const std::string& name);

  PixelBuffer& Pixels() { return pixels_; }
  const PixelBuffer& Pixels() const { return pixels_; }
  int BitsPerPixel() const { return bits_per_pixel_; }

  // The file with the current pixels. A colour that a palette bitmap cannot show (one not
  // in its colour table) is an error.
  std::vector<std::uint8_t> ToBytes() const;
  void Save(const std::filesystem::path& path) const;

 private:
  BitmapFile() = default;
  std::size_t RowOffset(int y) const;

  std::string name_;
  std::vector<std::uint8_t> bytes_;
  PixelBuffer pixels_;
  int bits_per_pixel_ = 0;
  bool bottom_up_ = true;
  std::size_t pixel_offset_ = 0;
  std::size_t stride_ = 0;
  std::vector<std::uint32_t> palette_;
};

// Writes `data` to a temporary file beside `path` and renames it to `path` once it is
// complete: `path` is either replaced whole or left as it was. Throws BitmapError.
void WriteFileReplacing(const std::filesystem::path& path, const std::vector<std::uint8_t>& data);

}  // namespace tupfex
