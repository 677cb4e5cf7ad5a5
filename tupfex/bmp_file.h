#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bitmap_error.h"
#include "common/bmp.h"
#include "common/pixel_cleaner.h"

namespace tupfex {

// The bitmaps tupfex cleans: the pixels of a BMP file as colours, and repainted pixels
// back into the file's bytes. The headers and the colour table are read and checked by
// common::read_bmp_layout; a file it refuses is a BitmapError that says why.
//
// Reads uncompressed bitmaps of 1, 4, 8, 24 and 32 bits per pixel, stored bottom-up or
// top-down. The colour of a pixel is its red, green and blue (the fourth byte of a 32-bit
// pixel is left as it is). A PNG file is decoded by common's picture reader into the
// 24-bit BMP of the same pixels, which is what is cleaned and saved (Note() says so).

// A BMP file kept as it was read, with its pixels decoded to colours. Saving writes the
// same headers, colour table, row order and pixel format back and re-encodes only the
// pixels whose colour changed, so a 24-bit file stays a 24-bit file.
class BitmapFile {
 public:
  static BitmapFile Load(const std::filesystem::path& path);
  // `name` stands for the file in error messages.
  static BitmapFile FromBytes(std::vector<std::uint8_t> bytes, const std::string& name);

  common::PixelBuffer& Pixels() { return pixels_; }
  const common::PixelBuffer& Pixels() const { return pixels_; }
  int BitsPerPixel() const { return layout_.bits; }
  // What the user should hear of once: that a PNG is saved as a 24-bit BMP. Empty for BMPs.
  const std::string& Note() const { return note_; }

  // The file with the current pixels. A colour that a palette bitmap cannot show (one not
  // in its colour table) is an error.
  std::vector<std::uint8_t> ToBytes() const;
  void Save(const std::filesystem::path& path) const;

 private:
  BitmapFile() = default;

  std::string name_;
  std::string note_;
  std::vector<std::uint8_t> bytes_;
  common::BmpLayout layout_;
  common::PixelBuffer pixels_;
};

// How an InPlaceBitmap holds the bytes of its file.
enum class Holding {
  kBest,       // the best way this system offers: today always kHugePages
  kHugePages,  // read into memory asked for in 2 MiB pages: few page faults and TLB misses
               // (where the system gives none, ordinary pages: slower, the same result)
};

// A BMP file cleaned where it lies. Its bytes are held once, as they are in the file; the
// cleaner reads its colours a few columns at a time straight from them and repainted
// pixels are written back into them (palette files: the first index of the new colour).
// Saving writes the bytes as they are then: the very file BitmapFile would save after the
// same repaints. Takes the same files as BitmapFile::Load, with the same messages; a file
// that is empty is read into a plain buffer.
class InPlaceBitmap final : public common::PixelColumns {
 public:
  explicit InPlaceBitmap(const std::filesystem::path& path, Holding holding = Holding::kBest);

  // The cleaner's view (common::PixelColumns).
  int width() const override { return layout_.width; }
  int height() const override { return layout_.height; }
  void read_columns(int first, int count, std::uint32_t* out, std::size_t pitch) const override;
  void write(std::span<const common::Repaint> repaints) override;

  void Save(const std::filesystem::path& path) const;
  const std::string& Note() const { return note_; }

 private:
  struct ReleasePages {
    std::size_t size;
    void operator()(void* start) const;
  };

  std::string name_;
  std::string note_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::unique_ptr<void, ReleasePages> pages_{nullptr, {0}};  // what holds the bytes, unless
  std::vector<std::uint8_t> copy_;                           // this does
  common::BmpLayout layout_;
};

}  // namespace tupfex
