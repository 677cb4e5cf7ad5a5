#pragma once

// The one reader of painted pictures: BMP files of the depths image editors
// save (1, 4 and 8 bits with a palette, 24 bits, 32 bits plain or as bit
// fields; rows either way round, any padding) and PNG files (grey, grey with
// alpha, RGB, RGBA and palette images). Every pixel comes out as the three
// bytes blue, green and red that a 24-bit BMP save of the same picture holds,
// so a picture compiles the same in every format. Alpha is ignored.
//
// What it does not read it names, with what would do: "is a 16-bit BMP
// (5-5-5); fix: save it as ...".

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/platform.h"

namespace common {

// A file the reader refuses or cannot read to its end. what() is the text that
// follows the file's name: "is a JPEG; fix: save it as ...".
class PictureError : public std::runtime_error {
 public:
  explicit PictureError(const std::string& text) : std::runtime_error(text) {}
};

enum class PictureFormat { bmp, png };

struct PictureInfo {
  PictureFormat format = PictureFormat::bmp;
  std::string kind;  // "a 24-bit BMP", "a PNG (RGBA)", for messages
  int bits = 24;     // a BMP's bits per pixel; a PNG's bits per channel
  std::int32_t width = 0;
  std::int32_t height = 0;  // the number of rows
  bool top_down = false;    // the file holds the top row first (every PNG does)
  // Something the reader does that its user should hear of once: "its 16-bit
  // channels are read by their high bytes". Empty for most files.
  std::string note;
};

// Whether this build reads PNG files (the Windows build has no libpng).
bool png_supported();

// What a refusal suggests instead: "save it as 24-bit, 32-bit or 8-bit with a
// palette, or as PNG" (without PNG where it is not read).
std::string picture_fix();

// Reads one picture from an open file of `size` bytes, which it keeps using.
class PictureReader {
 public:
  // Reads and checks the headers; throws PictureError.
  PictureReader(const File& file, std::uint64_t size);
  ~PictureReader();
  PictureReader(const PictureReader&) = delete;
  PictureReader& operator=(const PictureReader&) = delete;

  const PictureInfo& info() const;

  // Hands the first `columns` pixels of the first `rows` rows (counted from the
  // top; both cut to the picture) to `band` a few rows at a time:
  // band(y0, n, pixels) with pixels[i] the row y0 + i as blue, green and red
  // bytes. The bands come in the order the file holds them, or from the top
  // down when `top_first` (a bottom-up BMP is then read back to front; a PNG
  // is always read from the top). Throws PictureError where the file cannot
  // be read to the end of those pixels or a pixel names no colour; the bands
  // before that have been handed on.
  using BandFn = std::function<void(int y0, int n, const std::uint8_t* const* pixels)>;
  void read(int rows, int columns, bool top_first, const BandFn& band);

  // Whether read_rows can read a picture's rows from any row on: a BMP's rows
  // lie at known places in its file, a PNG is read from its top.
  bool rows_anywhere() const;
  // Where rows_anywhere(): as read(), for the rows first .. end - 1 only (cut
  // to the picture), in the order the file holds them. Calls on several
  // threads at once are safe; each hands its own bands.
  void read_rows(int first, int end, int columns, const BandFn& band) const;
  // Hands the rows y_begin .. y_end - 1 (counted from the top, cut to the
  // picture) to `band` as read() does, from the top down, for the pixels
  // x_begin .. x_end - 1 of a part of the picture: pixels[i] points at the
  // row's first pixel as in read(), but only those pixels are sure to be
  // filled. A BMP reads only those rows (of 24 bits and under half a row
  // wide, only those pixels); a PNG is read from the top, the rows before
  // y_begin passed over. Throws PictureError as read() does.
  void read_part(int y_begin, int y_end, int x_begin, int x_end, const BandFn& band);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The rows of a band (PictureReader::read hands at most this many at once).
inline constexpr int kPictureBand = 8;

}  // namespace common
