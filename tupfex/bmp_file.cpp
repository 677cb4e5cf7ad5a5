#include "bmp_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace tupfex {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kBitFields = 3;
// The largest bitmap we take on: 256 mega pixels, a gigabyte of colours in memory and
// ten times a full world map.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

std::string ErrnoText(int error) { return std::generic_category().message(error); }

std::string Hex(std::uint32_t colour) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x000000";
  for (int i = 7; i >= 2; --i, colour >>= 4) text[i] = kDigits[colour & 15];
  return text;
}

std::uint16_t U16(const std::uint8_t* b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t U32(const std::uint8_t* b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::int32_t I32(const std::uint8_t* b, std::size_t at) {
  return static_cast<std::int32_t>(U32(b, at));
}

std::uint32_t Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 | blue;
}

// The colour index of pixel x in a row of a 1-, 4- or 8-bit bitmap (leftmost pixel in the
// high bits of a byte).
unsigned IndexAt(const std::uint8_t* row, int x, int bits) {
  const std::size_t bit = static_cast<std::size_t>(x) * bits;
  const unsigned shift = 8 - bits - bit % 8;
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

void SetIndexAt(std::uint8_t* row, int x, int bits, unsigned index) {
  const std::size_t bit = static_cast<std::size_t>(x) * bits;
  const unsigned shift = 8 - bits - bit % 8;
  const unsigned mask = ((1u << bits) - 1) << shift;
  row[bit / 8] = static_cast<std::uint8_t>((row[bit / 8] & ~mask) | (index << shift & mask));
}

[[noreturn]] void FailToLoad(const std::string& name, const std::string& why) {
  throw BitmapError("Cannot load bitmap \"" + name + "\": " + why + ".");
}

// Opens a regular file for reading and tells its size.
int OpenRegularFile(const std::filesystem::path& path, std::size_t& size) {
  const auto fail = [&](const std::string& why) { FailToLoad(path.string(), why); };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(ErrnoText(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    fail(ErrnoText(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    fail(S_ISDIR(info.st_mode) ? ErrnoText(EISDIR) : "it is not a regular file");
  }
  size = static_cast<std::size_t>(info.st_size);
  return fd;
}

// Reads `size` bytes of the open file `fd` to `to`; closes it when that fails.
void ReadAll(int fd, std::uint8_t* to, std::size_t size, const std::filesystem::path& path) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, to + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int error = got < 0 ? errno : 0;
      ::close(fd);
      FailToLoad(path.string(),
                 error != 0 ? ErrnoText(error) : "the file became shorter while it was read");
    }
    done += static_cast<std::size_t>(got);
  }
}

// Reads `size` bytes of the open file `fd` and closes it.
std::vector<std::uint8_t> ReadAndClose(int fd, std::size_t size,
                                       const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes(size);
  ReadAll(fd, bytes.data(), size, path);
  ::close(fd);
  return bytes;
}

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::size_t size = 0;
  const int fd = OpenRegularFile(path, size);
  return ReadAndClose(fd, size, path);
}

// Fails on the first pixel, in rows from the top, whose colour index lies past the end of
// the colour table.
void CheckColourIndices(const BitmapLayout& layout, const std::uint8_t* bytes,
                        const std::string& name) {
  const std::size_t entries = layout.palette.size();
  if (entries >= (std::size_t{1} << layout.bits)) return;
  for (int y = 0; y < layout.height; ++y) {
    const std::uint8_t* row = bytes + layout.RowOffset(y);
    for (int x = 0; x < layout.width; ++x) {
      const unsigned index = IndexAt(row, x, layout.bits);
      if (index >= entries) {
        FailToLoad(name, "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                             ") uses colour " + std::to_string(index) + " of a colour table with " +
                             std::to_string(entries) + " entries");
      }
    }
  }
}

// The index a pixel of a palette bitmap gets for `colour`: the first entry of that colour.
unsigned FirstIndexOf(const std::vector<std::uint32_t>& palette, std::uint32_t colour,
                      const std::string& name) {
  const auto found = std::find(palette.begin(), palette.end(), colour);
  if (found == palette.end()) {
    throw BitmapError("Cannot save bitmap \"" + name + "\": its colour table has no colour " +
                      Hex(colour) + ".");
  }
  return static_cast<unsigned>(found - palette.begin());
}

void PutColour(std::uint8_t* pixel, std::uint32_t colour) {
  pixel[0] = static_cast<std::uint8_t>(colour);
  pixel[1] = static_cast<std::uint8_t>(colour >> 8);
  pixel[2] = static_cast<std::uint8_t>(colour >> 16);
}

}  // namespace

BitmapLayout BitmapLayout::Read(std::span<const std::uint8_t> file, const std::string& name) {
  const auto fail = [&](const std::string& why) { FailToLoad(name, why); };
  const std::uint8_t* bytes = file.data();
  const std::size_t size = file.size();
  if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M') fail("it is not a BMP file");
  if (size < kFileHeaderSize + 4) fail("the file is truncated");

  const std::size_t header_size = U32(bytes, kFileHeaderSize);
  if (header_size == 12) fail("bitmaps with the old 12-byte header are not supported");
  if (header_size < kInfoHeaderSize) fail("the bitmap header is damaged");
  if (header_size > size - kFileHeaderSize) fail("the file is truncated");

  const std::int64_t width = I32(bytes, 18);
  const std::int64_t height = I32(bytes, 22);
  const int bits = U16(bytes, 28);
  const std::uint32_t compression = U32(bytes, 30);
  const std::uint32_t colours_used = U32(bytes, 46);
  const std::size_t pixel_offset = U32(bytes, 10);

  if (width <= 0 || height == 0) {
    fail("its size " + std::to_string(width) + " x " + std::to_string(height) + " is invalid");
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    fail(std::to_string(bits) + " bits per pixel are not supported (1, 4, 8, 24 and 32 are)");
  }
  if (compression == kBitFields && bits == 32) {
    // Bit fields that put red, green and blue where an uncompressed 32-bit pixel has them
    // are read like one; the masks follow a 40-byte header or lie inside a longer one.
    const std::size_t masks = kFileHeaderSize + kInfoHeaderSize;
    if (masks + 12 > size) fail("the file is truncated");
    if (U32(bytes, masks) != 0xFF0000 || U32(bytes, masks + 4) != 0xFF00 ||
        U32(bytes, masks + 8) != 0xFF) {
      fail(
          "32-bit pixels with other colour masks than 8 bits each of red, green, blue "
          "are not supported");
    }
  } else if (compression != kUncompressed) {
    fail("compressed bitmaps are not supported");
  }

  const std::uint64_t abs_height = static_cast<std::uint64_t>(height < 0 ? -height : height);
  if (static_cast<std::uint64_t>(width) * abs_height > kMaxPixels) {
    fail("at " + std::to_string(width) + " x " + std::to_string(abs_height) +
         " pixels it is too large");
  }
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  if (pixel_offset < kFileHeaderSize + header_size || pixel_offset > size) {
    fail("the bitmap header is damaged");
  }
  if (stride * abs_height > size - pixel_offset) fail("the file is truncated");

  BitmapLayout layout;
  layout.width = static_cast<int>(width);
  layout.height = static_cast<int>(abs_height);
  layout.bits = bits;
  layout.bottom_up = height > 0;
  layout.pixel_offset = pixel_offset;
  layout.stride = static_cast<std::size_t>(stride);

  if (bits <= 8) {
    std::size_t entries = std::size_t{1} << bits;
    if (colours_used != 0 && colours_used < entries) entries = colours_used;
    const std::size_t table = kFileHeaderSize + header_size;
    if (table + 4 * entries > pixel_offset) fail("the colour table is damaged");
    layout.palette.reserve(entries);
    for (std::size_t i = 0; i < entries; ++i) {
      const std::size_t at = table + 4 * i;
      layout.palette.push_back(Rgb(bytes[at + 2], bytes[at + 1], bytes[at]));
    }
  }
  return layout;
}

std::size_t BitmapLayout::RowOffset(int y) const {
  const std::size_t row =
      bottom_up ? static_cast<std::size_t>(height - 1 - y) : static_cast<std::size_t>(y);
  return pixel_offset + row * stride;
}

// ---------------------------------------------------------------------------------------
// BitmapFile

BitmapFile BitmapFile::Load(const std::filesystem::path& path) {
  return FromBytes(ReadWholeFile(path), path.string());
}

BitmapFile BitmapFile::FromBytes(std::vector<std::uint8_t> bytes, const std::string& name) {
  BitmapFile file;
  file.layout_ = BitmapLayout::Read(bytes, name);
  const BitmapLayout& layout = file.layout_;
  if (layout.bits <= 8) CheckColourIndices(layout, bytes.data(), name);
  file.name_ = name;
  file.bytes_ = std::move(bytes);
  file.pixels_ = PixelBuffer(layout.width, layout.height);
  PixelBuffer& pixels = file.pixels_;
  for (int y = 0; y < pixels.height; ++y) {
    const std::uint8_t* in = file.bytes_.data() + layout.RowOffset(y);
    std::uint32_t* out = pixels.ScanLine(y);
    if (layout.bits == 24 || layout.bits == 32) {
      const int step = layout.bits / 8;
      for (int x = 0; x < pixels.width; ++x, in += step) out[x] = Rgb(in[2], in[1], in[0]);
    } else {
      for (int x = 0; x < pixels.width; ++x) out[x] = layout.palette[IndexAt(in, x, layout.bits)];
    }
  }
  return file;
}

std::vector<std::uint8_t> BitmapFile::ToBytes() const {
  std::vector<std::uint8_t> bytes = bytes_;
  const int bits = layout_.bits;
  const std::vector<std::uint32_t>& palette = layout_.palette;
  for (int y = 0; y < pixels_.height; ++y) {
    std::uint8_t* out = bytes.data() + layout_.RowOffset(y);
    const std::uint32_t* in = pixels_.ScanLine(y);
    if (bits == 24 || bits == 32) {
      const int step = bits / 8;
      for (int x = 0; x < pixels_.width; ++x, out += step) PutColour(out, in[x]);
      continue;
    }
    for (int x = 0; x < pixels_.width; ++x) {
      // A pixel keeps its index while its colour is unchanged, even where the colour
      // table lists that colour twice.
      if (palette[IndexAt(out, x, bits)] == in[x]) continue;
      SetIndexAt(out, x, bits, FirstIndexOf(palette, in[x], name_));
    }
  }
  return bytes;
}

void BitmapFile::Save(const std::filesystem::path& path) const {
  WriteFileReplacing(path, ToBytes());
}

// ---------------------------------------------------------------------------------------
// InPlaceBitmap

InPlaceBitmap::InPlaceBitmap(const std::filesystem::path& path, Holding holding)
    : name_(path.string()) {
  const int fd = OpenRegularFile(path, size_);
  if (holding == Holding::kBest) holding = Holding::kHugePages;
  if (size_ > 0 && holding == Holding::kHugePages) {
    // Fresh memory costs the kernel a fault and a cleared page for every page first
    // touched: with 2 MiB pages the faults are few. Aligned, so that every page can be one.
    const std::size_t size = (size_ + 2 * kHugePage - 1) / kHugePage * kHugePage;
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map != MAP_FAILED) {
      mapping_.start = map;
      mapping_.size = size;
      const auto start = reinterpret_cast<std::uintptr_t>(map);
      data_ = reinterpret_cast<std::uint8_t*>((start + kHugePage - 1) / kHugePage * kHugePage);
      ::madvise(data_, size_, MADV_HUGEPAGE);
      ReadAll(fd, data_, size_, path);  // closes fd when it fails
      ::close(fd);
    }
  }
  if (mapping_.start == nullptr) {
    copy_ = ReadAndClose(fd, size_, path);
    data_ = copy_.data();
  }
  layout_ = BitmapLayout::Read({data_, size_}, name_);
  if (layout_.bits <= 8) CheckColourIndices(layout_, data_, name_);
}

InPlaceBitmap::Mapping::~Mapping() {
  if (start != nullptr) ::munmap(start, size);
}

void InPlaceBitmap::ReadColumns(int first, int count, std::uint32_t* out, std::size_t pitch) const {
  const int bits = layout_.bits;
  if (bits <= 8) {
    for (int y = 0; y < layout_.height; ++y) {
      const std::uint8_t* row = data_ + layout_.RowOffset(y);
      for (int i = 0; i < count; ++i) {
        out[i * pitch + y] = layout_.palette[IndexAt(row, first + i, bits)];
      }
    }
    return;
  }
  // Each row of a strip lies on a page of its own, too far from the last one for the
  // processor to guess: the rows a few ahead are fetched while this one is copied.
  constexpr int kAhead = 16;
  const std::size_t step = static_cast<std::size_t>(bits / 8);
  const std::size_t begin = static_cast<std::size_t>(first) * step;
  const std::size_t bytes = static_cast<std::size_t>(count) * step;
  for (int y = 0; y < layout_.height; ++y) {
    if (y + kAhead < layout_.height) {
      const std::uint8_t* ahead = data_ + layout_.RowOffset(y + kAhead) + begin;
      for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(ahead + at);
      __builtin_prefetch(ahead + bytes - 1);
    }
    const std::uint8_t* in = data_ + layout_.RowOffset(y) + begin;
    std::uint32_t* to = out + y;
    for (int i = 0; i < count; ++i, in += step) to[i * pitch] = Rgb(in[2], in[1], in[0]);
  }
}

void InPlaceBitmap::Write(std::span<const Repaint> repaints) {
  const int bits = layout_.bits;
  for (const Repaint& r : repaints) {
    std::uint8_t* row = data_ + layout_.RowOffset(r.y);
    if (bits == 24 || bits == 32) {
      PutColour(row + static_cast<std::size_t>(r.x) * (bits / 8), r.colour);
    } else {
      // A repainted pixel has a colour other than that of its index.
      SetIndexAt(row, r.x, bits, FirstIndexOf(layout_.palette, r.colour, name_));
    }
  }
}

void InPlaceBitmap::Save(const std::filesystem::path& path) const {
  WriteFileReplacing(path, data_, size_);
}

// ---------------------------------------------------------------------------------------
// Writing

void WriteFileReplacing(const std::filesystem::path& path, const std::vector<std::uint8_t>& data) {
  WriteFileReplacing(path, data.data(), data.size());
}

void WriteFileReplacing(const std::filesystem::path& path, const std::uint8_t* data,
                        std::size_t size) {
  const auto fail = [&](int error) {
    throw BitmapError("Cannot save bitmap \"" + path.string() + "\": " + ErrnoText(error) + ".");
  };
  static std::atomic<unsigned> serial{0};
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  // .bitmap_new.bmp.<process>.<serial>.tmp
  std::string stem = ".";
  stem += path.filename().string();
  stem += '.';
  stem += std::to_string(::getpid());
  stem += '.';

  std::filesystem::path temp;
  int fd = -1;
  while (fd < 0) {
    temp = folder / (stem + std::to_string(serial++) + ".tmp");
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) fail(errno);
  }
  const auto give_up = [&](int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    fail(error);
  };

  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) give_up(put < 0 ? errno : EIO);
    done += static_cast<std::size_t>(put);
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    fail(error);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    fail(error);
  }
}

}  // namespace tupfex
