#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/viewer/view_world.h"

namespace terravel::viewer::testing {

// A world in memory for the viewer's tests: flat ground of altitude 0 in
// colour 0x406080 (tile 0x0100), painted 0x102030, no items, no changes; the
// later layers and the findings ready at once. Tests change cells as they need.
struct SmallView {
  SmallView();
  std::shared_ptr<ViewWorld> view;

  void set_cell(int x, int y, std::uint16_t tile, int altitude, std::uint32_t colour);
  // The items, any order; replaces those there were.
  void set_items(std::vector<PlacedItem> items);
  void set_changed(int x, int y, std::uint8_t flags);
  void set_findings(std::vector<Finding> findings);
};

struct Answer {
  int status = 0;
  std::string headers;
  std::string body;
};

// One request as a browser (or anyone else) might send it, taken literally:
// the target is not normalised and the Host header is whatever is given.
Answer request(int port, const std::string& target, const std::string& host,
               const std::string& method = "GET");

// A page's stream of /events, read as it comes.
class EventStream {
 public:
  EventStream(int port, const std::string& host);
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // What follows the next `text` up to the blank line that ends its event
  // (`text` included), the stream taken up to there; "" when none came
  // within `timeout`.
  std::string wait_for(const std::string& text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Everything read so far, the answer's status line and headers too.
  const std::string& received() const { return got_; }

 private:
  int fd_ = -1;
  std::string got_;
  std::size_t taken_ = 0;
};

inline constexpr std::uint32_t kGround = 0x406080;
inline constexpr std::uint32_t kPaintedGround = 0x102030;

}  // namespace terravel::viewer::testing
