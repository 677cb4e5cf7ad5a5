#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace terravel {

// An output file written to a temporary file beside its target and renamed over
// the target only when complete. A failure at any point (no folder, no
// permission, a full disk) leaves an earlier file of that name untouched,
// prints one message naming the file on standard error and marks the run as
// troubled; later writes to a failed file are ignored.
class OutputFile {
 public:
  explicit OutputFile(std::filesystem::path target);
  ~OutputFile();  // discards the temporary file unless commit() succeeded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(const void* data, std::size_t size);
  void put_u8(std::uint8_t v) { write(&v, 1); }
  void put_u16(std::uint16_t v) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    write(b, 2);
  }
  void put_u32(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 24)};
    write(b, 4);
  }

  // Flushes, closes and renames the file into place. False on failure.
  bool commit();
  bool failed() const { return failed_; }
  const std::filesystem::path& target() const { return target_; }

 private:
  void fail(const std::string& what, int error);
  bool flush();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
  bool committed_ = false;
};

}  // namespace terravel
