/*
 * Makes fixtures for the tests and turns results back into values that are easy to compare.
 * Pictures start as letters or counted colours, and one colour table serves both directions, so a
 * picture drawn from letters reads back as the same letters. A BMP fixture is put together wholly
 * in memory from a description, 24-bit pictures taking the same path as the others. Its bytes can
 * then go to disk in a temporary folder that lasts as long as its object.
 */
#include "tupfex_test_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "bitmap_error.h"
#include "common/bmp.h"
#include "common/platform.h"

namespace tupfex_test {

namespace {
// Indexed by letter - 'A', so the range test in Colour must grow with the table. The entries must
// stay distinct, since Rows names a colour by its first match.
constexpr std::uint32_t kLetterColours[] = {0x208020, 0x0000C0, 0xC0B080, 0x606060,
                                            0xFF0000, 0x00FFFF, 0x800080, 0xFFFFFF};
}

std::uint32_t Colour(char letter) {
  if (letter < 'A' || letter > 'H') throw std::invalid_argument("no colour for this letter");
  return kLetterColours[letter - 'A'];
}

// The first row sets the width; an empty list gives a 0 x 0 picture.
common::PixelBuffer Picture(std::initializer_list<std::string_view> rows) {
  const int height = static_cast<int>(rows.size());
  const int width = height == 0 ? 0 : static_cast<int>(rows.begin()->size());
  common::PixelBuffer image(width, height);
  int y = 0;
  for (std::string_view row : rows) {
    // Tested before the row is read: a shorter row would be read past its end, and a longer one
    // would lose its tail unnoticed.
    if (static_cast<int>(row.size()) != width) throw std::invalid_argument("ragged picture");
    for (int x = 0; x < width; ++x) image.at(x, y) = Colour(row[static_cast<std::size_t>(x)]);
    ++y;
  }
  return image;
}

std::vector<std::string> Rows(const common::PixelBuffer& image) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.height; ++y) {
    std::string row;
    for (int x = 0; x < image.width; ++x) {
      // The position in the table gives the letter back: 0x0000C0 lies at index 1 and becomes 'B'.
      // Any colour outside the table becomes '?' instead of throwing, so it shows up in the
      // compared text.
      const auto* found =
          std::find(std::begin(kLetterColours), std::end(kLetterColours), image.at(x, y));
      row += found == std::end(kLetterColours)
                 ? '?'
                 : static_cast<char>('A' + (found - std::begin(kLetterColours)));
    }
    rows.push_back(row);
  }
  return rows;
}

common::PixelBuffer DistinctColours(int width, int height) {
  common::PixelBuffer image(width, height);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    // Counting starts at 1, so no pixel holds 0. At width 3, pixel (1, 2) has i = 7 and holds 8.
    image.pixels[i] = static_cast<std::uint32_t>(i + 1);
  }
  return image;
}

// The buffer starts out zeroed, which leaves the padding at the end of each row zero and lets
// packed pixels be merged in with OR. The compression value only goes into the header; the pixels
// are laid out the same way whatever it says.
std::vector<std::uint8_t> Encode(const TestBmp& bmp) {
  const int rows = bmp.height < 0 ? -bmp.height : bmp.height;
  const std::size_t stride = common::bmp_row_bytes(static_cast<std::uint64_t>(bmp.width), bmp.bits);
  const std::size_t offset = common::kBmpHeaderBytes + 4 * bmp.palette.size();
  std::vector<std::uint8_t> out(offset + stride * static_cast<std::size_t>(rows));
  // Writes the low byte first, as BMP fields are stored: 0x00C0B080 in four bytes becomes 80 B0 C0
  // 00.
  const auto put = [&](std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
      out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  common::BmpHeader header;
  header.file_size = static_cast<std::uint32_t>(out.size());
  header.pixel_offset = static_cast<std::uint32_t>(offset);
  header.width = bmp.width;
  header.height = bmp.height;
  header.bits = static_cast<std::uint16_t>(bmp.bits);
  header.compression = bmp.compression;
  header.image_size = static_cast<std::uint32_t>(stride * static_cast<std::size_t>(rows));
  header.x_pixels_per_metre = 0;
  header.y_pixels_per_metre = 0;
  header.colours_used = static_cast<std::uint32_t>(bmp.palette.size());
  const auto head = common::encode_bmp_header(header);
  std::copy(head.begin(), head.end(), out.begin());
  for (std::size_t i = 0; i < bmp.palette.size(); ++i) {
    put(common::kBmpHeaderBytes + 4 * i, bmp.palette[i], 4);
  }

  for (int y = 0; y < rows; ++y) {
    // A positive height stores the bottom row first: with 3 rows, y = 0 goes to file row 2. With
    // height -3 it stays at file row 0.
    const int file_row = bmp.height > 0 ? rows - 1 - y : y;
    std::uint8_t* row = out.data() + offset + static_cast<std::size_t>(file_row) * stride;
    for (int x = 0; x < bmp.width; ++x) {
      // at() throws when values holds fewer than width x rows entries; entries beyond that are
      // ignored.
      const std::uint32_t value =
          bmp.values.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(bmp.width) +
                        static_cast<std::size_t>(x));
      if (bmp.bits >= 24) {
        for (int i = 0; i < bmp.bits / 8; ++i) {
          row[x * bmp.bits / 8 + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
      } else {
        // Pixels fill each byte from its high bits down. At 4 bits, x = 3 gives bit 12, which is
        // byte 1 with a shift of 8 - 4 - 4 = 0, the low half. A value too large for its bits would
        // spill into the pixel before it.
        const int bit = x * bmp.bits;
        row[bit / 8] |= static_cast<std::uint8_t>(value << (8 - bmp.bits - bit % 8));
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> Bmp24(const common::PixelBuffer& image) {
  return Encode({image.width, image.height, 24, {}, image.pixels});
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A stream that failed to open stays failed through the write, so this test covers that case
  // too.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> Listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so a comparison needs the sort.
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh folder of a random name, made only where none lay (as mkdtemp does,
// on every system).
TempFolder::TempFolder() {
  std::uint8_t bytes[8];
  for (int attempt = 0; attempt < 100; ++attempt) {
    common::random_bytes(bytes);
    std::string name = "tupfex-test-";
    for (std::uint8_t b : bytes) name += static_cast<char>('a' + b % 26);
    const std::filesystem::path p = std::filesystem::temp_directory_path() / name;
    // create_directory returns false when the folder already exists, so making it is also the test
    // that the name is free; another name is then tried.
    if (std::filesystem::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

TempFolder::~TempFolder() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Other exception types pass through to the caller.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const tupfex::BitmapError& error) {
    return error.what();
  }
  return "";
}

}  // namespace tupfex_test
