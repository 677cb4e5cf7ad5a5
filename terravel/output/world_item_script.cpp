/*
 * Turns the items of the working rectangle into text sections, one per item, in the block order of
 * take_items_in_block_order. Each section is formatted straight into a fixed buffer that goes to
 * the file when the next one might not fit, and once more at the end.
 */
#include "output/world_item_script.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/progress.h"
#include "output/safe_file.h"
#include "output/statics_files.h"

namespace terravel {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr std::size_t kMaxSectionBytes = 160;  // eight lines of keywords and 32-bit numbers

// Builds the sections of one block in memory and hands them to the file in
// large pieces.
class SectionWriter {
 public:
  explicit SectionWriter(OutputFile& out) : out_(out) {}

  // The space check comes once per section, so line() can append without checking. The keywords
  // take 40 bytes, seven numbers at most 77 and the line ends 8: 125 in all, below the 160 set
  // aside.
  void section(int number, int x, int y, const StaticItem& item) {
    if (used_ + kMaxSectionBytes > kBufferBytes) flush();
    line("SECTION WORLDITEM ", number);
    line("SERIAL ", number);
    line("ID ", item.tile);
    line("X ", x);
    line("Y ", y);
    line("Z ", item.z);
    line("COLOR ", item.hue);
    buffer_[used_++] = '\n';
  }

  void flush() {
    if (used_ != 0) out_.write(buffer_, used_);
    used_ = 0;
  }

 private:
  void line(std::string_view keyword, std::int32_t value) {
    std::memcpy(buffer_ + used_, keyword.data(), keyword.size());
    used_ += keyword.size();
    char* end = std::to_chars(buffer_ + used_, buffer_ + kBufferBytes, value).ptr;
    *end++ = '\n';
    used_ = static_cast<std::size_t>(end - buffer_);
  }

  OutputFile& out_;
  char buffer_[kBufferBytes];
  std::size_t used_ = 0;
};

}  // namespace

void write_statics_wsc(World& world, const std::filesystem::path& path) {
  OutputFile out(path);
  write_statics_wsc(world, out);
  out.commit();
}

void write_statics_wsc(World& world, OutputFile& out) {
  say_item_count(write_item_sections(world, out));
}

std::int64_t write_item_sections(World& world, OutputFile& out) {
  // On the heap because the object carries its 64 KB buffer inside it.
  auto writer = std::make_unique<SectionWriter>(out);
  int sections = 0;
  take_items_in_block_order(
      world, [&](int x, int y, const StaticItem& item) { writer->section(sections++, x, y, item); },
      [] {});
  // Nothing flushes on destruction, so without this call the sections still in the buffer would be
  // lost.
  writer->flush();
  return sections;
}

}  // namespace terravel
