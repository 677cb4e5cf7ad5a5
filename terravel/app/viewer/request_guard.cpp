/*
 * Checks a request before it is answered: whether its head is whole and within bounds, whether
 * another site's page sent it, and whether the numbers in its path have their plain spelling. The
 * head scanner keeps offsets between calls, so it must be given the same bytes from their start,
 * with new ones appended; the other checks keep no state.
 */
#include "app/viewer/request_guard.h"

#include <algorithm>
#include <string>

namespace terravel::viewer {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

bool space(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// Resumes where the last call stopped, so bytes are not searched twice. Any verdict but incomplete
// is final.
HeadVerdict HeadScanner::scan(std::string_view bytes) {
  if (verdict_ != HeadVerdict::incomplete) return verdict_;
  const std::size_t end = std::min(bytes.size(), limits_.bytes);
  while (scanned_ < end) {
    const std::size_t lf = bytes.find('\n', scanned_);
    if (lf == std::string_view::npos || lf >= end) {
      scanned_ = end;
      break;
    }
    const std::string_view line = bytes.substr(line_start_, lf + 1 - line_start_);
    scanned_ = line_start_ = lf + 1;
    // The request line is neither counted against the line limit nor read as a header.
    if (!request_line_) {
      request_line_ = true;
      continue;
    }
    if (line == "\r\n") {
      // The length includes the blank line, so it is the offset of whatever follows the head.
      length_ = line_start_;
      return verdict_ = HeadVerdict::complete;
    }
    if (++lines_ > limits_.lines) return verdict_ = HeadVerdict::too_many_lines;
    take_line(line);
  }
  // Reached when no end was found: a head that ends exactly at the limit still passes.
  if (bytes.size() >= limits_.bytes) return verdict_ = HeadVerdict::too_large;
  return verdict_;
}

void HeadScanner::take_line(std::string_view line) {
  // As the library reads it: only a line in CR LF counts, NAME: VALUE.
  if (line.size() < 2 || line[line.size() - 2] != '\r') return;
  line.remove_suffix(2);
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = line.substr(0, colon), value = trimmed(line.substr(colon + 1));
  if (same_text(name, "Transfer-Encoding"))
    has_body_ = true;
  else if (same_text(name, "Content-Length") && value != "0")
    has_body_ = true;
}

bool from_elsewhere(const Asker& asker, bool page_file) {
  // A link followed to the page, in a window of its own (never a frame:
  // the answers forbid framing).
  const bool opened = asker.fetch_mode == "navigate" && asker.fetch_dest == "document";
  // When present, this header decides alone and Origin is not consulted; "same-site" counts as
  // elsewhere.
  if (!asker.fetch_site.empty())
    return !(asker.fetch_site == "same-origin" || asker.fetch_site == "none" ||
             (page_file && opened));
  // Browsers without the Sec-Fetch headers still name the page that asks
  // for anything but a plain GET of their own.
  if (!asker.origin.empty())
    return !(same_text(asker.origin, std::string("http://").append(asker.host)) ||
             (page_file && opened));
  // With neither header there is nothing to judge by, and the request passes.
  return false;
}

bool numbers_canonical(std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (segment.ends_with(".png")) segment.remove_suffix(4);
    const bool negative = segment.starts_with('-');
    if (negative) segment.remove_prefix(1);
    if (segment.empty() ||
        !std::all_of(segment.begin(), segment.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    // Refuses "007" and "-0" but accepts "0", "-5" and "12.png"; segments that are not numbers
    // were skipped above.
    if ((segment.size() > 1 && segment.front() == '0') || (negative && segment == "0"))
      return false;
  }
  return true;
}

}  // namespace terravel::viewer
