// The viewer's reading of a request before the HTTP library sees it: where a
// head ends and whether it is within bounds (whole and in pieces), who asks,
// and the one spelling of the numbers in a path.

#include <string>
#include <vector>

#include "app/viewer/request_guard.h"
#include "fuzz_support.h"

namespace {

using terravel::viewer::HeadLimits;
using terravel::viewer::HeadScanner;
using terravel::viewer::HeadVerdict;

// The same reading, written plainly: line by line over the whole input.
HeadVerdict plain_verdict(std::string_view bytes, const HeadLimits& limits, std::size_t& length) {
  std::size_t start = 0, lines = 0;
  bool first = true;
  for (std::size_t lf; (lf = bytes.find('\n', start)) != std::string_view::npos; start = lf + 1) {
    if (lf + 1 > limits.bytes) break;
    const std::string_view line = bytes.substr(start, lf + 1 - start);
    if (first) {
      first = false;
    } else if (line == "\r\n") {
      length = lf + 1;
      return HeadVerdict::complete;
    } else if (++lines > limits.lines) {
      return HeadVerdict::too_many_lines;
    }
  }
  return bytes.size() >= limits.bytes ? HeadVerdict::too_large : HeadVerdict::incomplete;
}

// Each number of the path written back from its value: the same text when canonical.
bool plain_canonical(std::string_view path, bool& known) {
  bool canonical = true;
  known = true;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string segment(path.substr(start, slash - start));
    start = slash + 1;
    if (segment.size() > 4 && segment.ends_with(".png"))
      segment.resize(segment.size() - 4);
    else if (segment == ".png")
      segment.clear();
    const std::size_t digits = segment.starts_with('-') ? 1 : 0;
    if (segment.size() == digits ||
        segment.find_first_not_of("0123456789", digits) != std::string::npos)
      continue;
    if (segment.size() > 18) {
      known = false;
      continue;
    }
    canonical = canonical && std::to_string(std::stoll(segment)) == segment;
  }
  return canonical;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  // The first byte picks small bounds, so that the fuzzer reaches them.
  const HeadLimits limits =
      size > 0 && data[0] % 2 == 0
          ? HeadLimits{.bytes = std::size_t{16} + data[0], .lines = data[0] % 9u}
          : HeadLimits{};
  HeadScanner whole(limits);
  const HeadVerdict verdict = whole.scan(bytes);
  std::size_t plain_length = 0;
  FUZZ_CHECK(verdict == plain_verdict(bytes, limits, plain_length));
  if (verdict == HeadVerdict::complete) {
    FUZZ_CHECK(whole.length() == plain_length);
    FUZZ_CHECK(whole.length() <= limits.bytes && bytes.substr(whole.length() - 2, 2) == "\r\n");
  }
  // The same bytes in pieces, cut where the input's bytes say.
  HeadScanner pieces(limits);
  HeadVerdict fed = HeadVerdict::incomplete;
  std::size_t at = 0;
  for (std::size_t i = 0; at < size && fed == HeadVerdict::incomplete; ++i) {
    at = std::min(size, at + 1 + data[i % size] % 37);
    fed = pieces.scan(bytes.substr(0, at));
  }
  if (fed != HeadVerdict::incomplete || at == size) {
    FUZZ_CHECK(fed == verdict);
    if (fed == HeadVerdict::complete)
      FUZZ_CHECK(pieces.length() == whole.length() && pieces.has_body() == whole.has_body());
  }

  // The input's lines as what a browser says of who asks, and as a path.
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; parts.size() < 6;) {
    const std::size_t lf = bytes.find('\n', start);
    parts.push_back(
        bytes.substr(std::min(start, size), lf == std::string_view::npos ? size : lf - start));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  parts.resize(6);
  const terravel::viewer::Asker asker{parts[0], parts[1], parts[2], parts[3], parts[4]};
  const bool refused = terravel::viewer::from_elsewhere(asker, false);
  // A link may open the page where nothing else is allowed; never the reverse.
  FUZZ_CHECK(!(terravel::viewer::from_elsewhere(asker, true) && !refused));
  if (parts[0].empty() && parts[3].empty()) FUZZ_CHECK(!refused);
  bool known = false;
  const bool canonical = plain_canonical(parts[5], known);
  if (known) FUZZ_CHECK(terravel::viewer::numbers_canonical(parts[5]) == canonical);
  return 0;
}
