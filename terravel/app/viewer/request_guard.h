#pragma once

#include <cstddef>
#include <string_view>

// What the viewer's server checks of a request before a request thread sees
// it: where its head ends and whether it stays within bounds, who asks for it,
// and whether its path is written in the one way the server knows. No
// sockets here: the connection layer feeds the bytes as they come.
namespace terravel::viewer {

// The bounds of a request's head: its request line and header lines, line
// ends included. Browsers send some 20 lines and a few KiB (cookies of
// other programs on the same host included).
struct HeadLimits {
  std::size_t bytes = 64 * 1024;
  std::size_t lines = 100;
};

enum class HeadVerdict {
  incomplete,      // more bytes may make it whole
  complete,        // the head ends within the bytes seen
  too_large,       // the head is longer than HeadLimits::bytes
  too_many_lines,  // it has more header lines than HeadLimits::lines
};

// Reads a head the way the HTTP library does: the request line up to its
// first LF, then lines up to each LF; the first line that is exactly CR LF
// ends the head (a line that does not end in CR LF is skipped, not an end).
// Fed the bytes of a connection as they arrive, each time all of them since
// the head began: the work is linear in the head, whatever the pieces.
class HeadScanner {
 public:
  explicit HeadScanner(const HeadLimits& limits = {}) : limits_(limits) {}

  HeadVerdict scan(std::string_view bytes);
  // Once complete: the bytes of the head, its blank line included.
  std::size_t length() const { return length_; }
  // Once complete: whether the head announces a body (a Content-Length other
  // than 0, or a Transfer-Encoding). The server reads no bodies: such a
  // connection is closed after its answer.
  bool has_body() const { return has_body_; }

 private:
  void take_line(std::string_view line);

  HeadLimits limits_;
  HeadVerdict verdict_ = HeadVerdict::incomplete;
  std::size_t scanned_ = 0;     // bytes looked at
  std::size_t line_start_ = 0;  // where the line under way began
  bool request_line_ = false;   // whether the request line has ended
  std::size_t lines_ = 0;       // header lines taken, the request line not counted
  std::size_t length_ = 0;
  bool has_body_ = false;
};

// What a browser says of who asks (absent headers are empty): Sec-Fetch-Site,
// Sec-Fetch-Mode, Sec-Fetch-Dest, Origin; and the request's Host.
struct Asker {
  std::string_view fetch_site, fetch_mode, fetch_dest, origin, host;
};

// Whether the request comes from elsewhere than the page this server gives:
// another site's page (or another program's page on this machine) that makes
// the browser ask, which may cost a replay of the compile or a tile rendered,
// while the answer is of no use to it. Refused then, except that a link from
// anywhere may open one of the page's own files (`page_file`) in a window of
// its own. A client that is not a browser (curl, a script) sends neither
// header and is served.
bool from_elsewhere(const Asker& asker, bool page_file);

// Whether every number in `path` (a segment of digits, with a leading '-' or
// a trailing ".png") is written in its one form: no leading zeros, no "-0".
// The tiles are cached by their path: another spelling of one would be
// rendered and kept anew.
bool numbers_canonical(std::string_view path);

}  // namespace terravel::viewer
