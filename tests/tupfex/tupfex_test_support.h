#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/pixel_cleaner.h"

namespace tupfex_test {

// Small pictures drawn as text, one letter per pixel and one string per row: 'A' to 'H'
// stand for distinct colours.
common::PixelBuffer Picture(std::initializer_list<std::string_view> rows);
std::vector<std::string> Rows(const common::PixelBuffer& image);
std::uint32_t Colour(char letter);

// A picture of distinct colours, 1, 2, 3, ... in scan-line order.
common::PixelBuffer DistinctColours(int width, int height);

// A BMP file built byte by byte, for fixtures. `values` holds one entry per pixel, rows from
// the top: the colour index for 1, 4 and 8 bits, 0xXXRRGGBB for 32 bits (XX goes to the
// fourth byte) and 0x00RRGGBB for 24 bits. A negative height stores the rows top-down.
struct TestBmp {
  int width = 0;
  int height = 0;
  int bits = 24;
  std::vector<std::uint32_t> palette;
  std::vector<std::uint32_t> values;
  std::uint32_t compression = 0;
};
std::vector<std::uint8_t> Encode(const TestBmp& bmp);
std::vector<std::uint8_t> Bmp24(const common::PixelBuffer& image);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
// The names of the entries of a folder, sorted.
std::vector<std::string> Listing(const std::filesystem::path& folder);

// The message of the BitmapError that `action` throws, or "" when it throws none.
std::string ErrorOf(const std::function<void()>& action);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace tupfex_test
