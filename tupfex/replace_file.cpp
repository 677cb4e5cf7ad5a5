/*
 * Hands the bytes to common::OutputFile and turns the failure it reports into a BitmapError.
 * OutputFile reports through callbacks, so FirstFailure stores what went wrong until the writing
 * is over and WriteFileReplacing can throw.
 */
#include "replace_file.h"

#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "bitmap_error.h"
#include "common/output_file.h"

namespace tupfex {

namespace {

// Keeps the first failure of a file, for the message of its BitmapError.
class FirstFailure final : public common::OutputReport {
 public:
  // Later failures may only follow from the first, so they don't replace it.
  void failed(const common::OutputFailure& failure) override {
    if (!failure_) failure_ = failure;
  }
  void not_written(const std::string&) override {}
  void set_left_incomplete(const std::string&) override {}
  void note(const std::string& text) override {
    std::fprintf(stderr, "tupfex: %s\n", text.c_str());
  }

  const std::optional<common::OutputFailure>& Failure() const { return failure_; }

 private:
  std::optional<common::OutputFailure> failure_;
};

std::string Reason(const common::OutputFailure& failure) {
  // This kind is worded here instead of through the error code's message.
  if (failure.kind == common::OutputFailure::Kind::not_a_file) {
    return "it is not a file, device or FIFO";
  }
  return failure.error.message();
}

}  // namespace

void WriteFileReplacing(const std::filesystem::path& path, const std::uint8_t* data,
                        std::size_t size) {
  // Declared outside the block so that it outlives the file, which refers to it. The block
  // destroys the file before the failure is read, so whatever its destructor reports counts too.
  FirstFailure report;
  {
    common::OutputFile file(path, report);
    file.write(data, size);
    file.commit();
  }
  if (report.Failure()) {
    throw BitmapError("Cannot save bitmap \"" + path.string() + "\": " + Reason(*report.Failure()) +
                      ".");
  }
}

void WriteFileReplacing(const std::filesystem::path& path, const std::vector<std::uint8_t>& data) {
  WriteFileReplacing(path, data.data(), data.size());
}

}  // namespace tupfex
