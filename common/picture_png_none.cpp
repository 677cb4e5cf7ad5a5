// Builds without libpng (the Windows build) name PNG files and read none.
#include "common/picture_impl.h"

namespace common {

bool png_supported() { return false; }

std::unique_ptr<PictureReader::Impl> open_png(const File&, std::uint64_t) {
  throw PictureError("is a PNG, which this build does not read; fix: " + picture_fix());
}

}  // namespace common
