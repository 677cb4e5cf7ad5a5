#pragma once

// Helpers the fuzz targets share. A target defines LLVMFuzzerTestOneInput; it is
// linked either with libFuzzer (./fuzz) or with replay_main.cpp, which feeds it
// stored inputs (the normal build and its tests).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

// A property of the reader under test; a failure is reported like a crash.
// Leaves a function out of the fuzzer's coverage feedback: for a target's own
// checks that loop over many cells, where a call into the fuzzer at every
// comparison would cost more than the reader itself.
#if defined(__clang__)
#define FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_NO_COVERAGE
#endif

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace fuzz {

// A folder of this process's own, created on first use and removed with its
// contents when the process ends normally. The readers under test that take a
// path (config.dat, the add-file, the bitmaps, the map file) get their input
// written to a file here first; the rule tables are read from memory.
const std::filesystem::path& private_dir();

// Writes `bytes` to private_dir()/name, replacing what was there; returns the path.
std::filesystem::path put_file(std::string_view name, std::string_view bytes);

// The input as text.
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Splits an input that stands for several files at each kSeparator: part i is
// the text between the (i-1)th and the ith separator. Parts past the last
// separator are empty, and the last part keeps any further separators.
inline constexpr std::string_view kSeparator = "\n=====\n";
std::vector<std::string_view> split_parts(std::string_view input, std::size_t count);

}  // namespace fuzz
