#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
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

// Where the pixels of a BMP file lie in its bytes, and the colours its indices stand for.
struct BitmapLayout {
  int width = 0;
  int height = 0;  // the number of rows, whichever way round they are stored
  int bits = 0;
  bool bottom_up = true;
  std::size_t pixel_offset = 0;
  std::size_t stride = 0;
  std::vector<std::uint32_t> palette;  // empty above 8 bits per pixel

  // Reads and checks the headers and the colour table of a BMP file, and that its pixels
  // fit in it. `name` stands for the file in error messages. Throws BitmapError.
  static BitmapLayout Read(std::span<const std::uint8_t> bytes, const std::string& name);

  // Where row y, counted from the top, starts.
  std::size_t RowOffset(int y) const;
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
  int BitsPerPixel() const { return layout_.bits; }

  // The file with the current pixels. A colour that a palette bitmap cannot show (one not
  // in its colour table) is an error.
  std::vector<std::uint8_t> ToBytes() const;
  void Save(const std::filesystem::path& path) const;

 private:
  BitmapFile() = default;

  std::string name_;
  std::vector<std::uint8_t> bytes_;
  BitmapLayout layout_;
  PixelBuffer pixels_;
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
class InPlaceBitmap final : public PixelColumns {
 public:
  explicit InPlaceBitmap(const std::filesystem::path& path, Holding holding = Holding::kBest);
  InPlaceBitmap(const InPlaceBitmap&) = delete;
  InPlaceBitmap& operator=(const InPlaceBitmap&) = delete;

  int Width() const override { return layout_.width; }
  int Height() const override { return layout_.height; }
  void ReadColumns(int first, int count, std::uint32_t* out, std::size_t pitch) const override;
  void Write(std::span<const Repaint> repaints) override;

  void Save(const std::filesystem::path& path) const;

 private:
  // Memory mapped by the program, unmapped with it.
  struct Mapping {
    void* start = nullptr;
    std::size_t size = 0;
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping();
  };

  std::string name_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  Mapping mapping_;                 // what holds the bytes, unless
  std::vector<std::uint8_t> copy_;  // this does
  BitmapLayout layout_;
};

// Writes `data` to a temporary file beside `path` and renames it to `path` once it is
// complete: `path` is either replaced whole or left as it was. Like terravel's outputs it
// is not synced to the disk: a crash of the machine right afterwards may lose it, never a
// failure of the program. Throws BitmapError.
void WriteFileReplacing(const std::filesystem::path& path, const std::uint8_t* data,
                        std::size_t size);
void WriteFileReplacing(const std::filesystem::path& path, const std::vector<std::uint8_t>& data);

}  // namespace tupfex
