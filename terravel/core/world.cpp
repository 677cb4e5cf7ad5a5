/*
 * Checks and sets the process-wide world size, hands out zeroed pages, and keeps the per-cell
 * lists of static items. The grids compute their indexes from the active size at every access, so
 * it must be set before a World is made and stay put while one lives. An append takes a node from
 * the thread's lane or directly from the arena, then links it at the end of the cell's chain.
 */
#include "core/world.h"

#include <charconv>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>

#include "common/platform.h"
#include "core/parallel.h"

namespace terravel {

// Takes 64-bit numbers, so an oversized value is refused before parse_world_size narrows it. 6144
// passes (768 x 8); 4100 leaves 4 and fails.
std::string world_size_problem(std::int64_t width, std::int64_t height) {
  const auto side = [](std::int64_t n) { return n >= 8 && n <= kMaxWorldSide && n % 8 == 0; };
  if (side(width) && side(height)) return {};
  return "the width and the height must be multiples of 8 from 8 to " +
         std::to_string(kMaxWorldSide);
}

std::optional<WorldSize> parse_world_size(std::string_view width, std::string_view height,
                                          std::string& error) {
  const auto number = [](std::string_view text, std::int64_t& out) {
    if (text.empty() || text.size() > 12 || text.front() == '+') return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be used: "64x" stops at the x and fails. "-8" does count as a number,
    // and world_size_problem refuses it.
    return ec == std::errc() && end == text.data() + text.size();
  };
  std::int64_t w = 0, h = 0;
  const std::string said = "size " + std::string(width) + " " + std::string(height) + ": ";
  if (!number(width, w) || !number(height, h)) {
    error = said + "the width and the height must be whole numbers";
    return std::nullopt;
  }
  if (std::string why = world_size_problem(w, h); !why.empty()) {
    error = said + why;
    return std::nullopt;
  }
  return WorldSize{static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
}

void set_world_size(WorldSize size) {
  // Thrown before anything is written, so a refused size leaves the old one active.
  if (!world_size_problem(size.width, size.height).empty())
    throw std::invalid_argument("world size " + size.text());
  detail::active_size = {size.width, size.height, size.width + kMargin, size.height + kMargin};
}

std::unique_ptr<World> make_world(WorldSize size) {
  set_world_size(size);
  return std::make_unique<World>();
}

void* allocate_zeroed(std::size_t bytes) {
  // No bytes is not a failure: the unique_ptr owners do not call their deleter for null.
  if (bytes == 0) return nullptr;
  void* p = common::allocate_pages(bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

void release_zeroed(void* p, std::size_t bytes) { common::release_pages(p, bytes); }

namespace {

// The lanes of the calling thread, innermost first.
thread_local StaticStore::Lane* t_lane = nullptr;

std::mutex& lane_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// Lanes nest like a stack through outer_, so they must end in reverse order on the thread that
// made them.
StaticStore::Lane::Lane(StaticStore& store) : store_(store), outer_(t_lane) { t_lane = this; }

StaticStore::Lane::~Lane() { t_lane = outer_; }

StaticStore::StaticStore() {
  chunks_.reserve(kMaxChunks);
  new_node(StaticItem{});  // node 0: no node
  new_node(StaticItem{});  // node 1: the end marker
  // new_node left kEnd here, which would make the marker its own successor, and a walk that stops
  // at next 0 would not end.
  node_at(kEnd).next = 0;
}

StaticStore::~StaticStore() = default;
StaticStore::StaticStore(StaticStore&&) noexcept = default;

StaticStore& StaticStore::operator=(StaticStore&& other) noexcept {
  warmer_.reset();  // before the chunk it warms may be freed
  heads_ = std::move(other.heads_);
  tails_ = std::move(other.tails_);
  chunks_ = std::move(other.chunks_);
  size_ = other.size_;
  spare_ = std::move(other.spare_);
  warmer_ = std::move(other.warmer_);
  return *this;
}

std::uint32_t StaticStore::new_node(const StaticItem& item) {
  Lane* lane = t_lane;
  if (!lane || &lane->store_ != this) return new_node_here(item);
  // A new lane has both at 0, so its first node fetches a block. Nodes up to end_ belong to this
  // lane alone and need no lock.
  if (lane->next_ == lane->end_) fill_lane(*lane);
  const std::uint32_t n = lane->next_++;
  node_at(n) = Node{item, kEnd};
  return n;
}

void StaticStore::fill_lane(Lane& lane) {
  const std::lock_guard<std::mutex> hold(lane_lock());
  // The block starts a fresh node and ends where the chunk ends at the latest;
  // its nodes are zeroed and written as the lane takes them.
  lane.next_ = new_node_here(StaticItem{});
  const std::size_t chunk_end = (std::size_t{lane.next_} | (kChunkSize - 1)) + 1;
  // With size_ at 2, the lane gets nodes 2 to 4097 and size_ becomes 4098. Cutting at the chunk's
  // end lets new_node_here see the boundary and add a chunk. Nodes a lane leaves over stay unused
  // but count in node_count().
  size_ = std::min(size_ - 1 + kLaneBlock, chunk_end);
  lane.end_ = static_cast<std::uint32_t>(size_);
}

std::uint32_t StaticStore::new_node_here(const StaticItem& item) {
  const std::size_t in_chunk = size_ & (kChunkSize - 1);
  if (in_chunk == 0) {
    // Refuses the chunk that would begin at 2^32 - 2^18, so node numbers cannot wrap and chunks_
    // stays within its reserved slots.
    if (size_ >= 0xFFFFFFFFu - kChunkSize) throw std::bad_alloc();
    if (spare_)
      chunks_.push_back(std::move(spare_));
    else
      chunks_.emplace_back(static_cast<Node*>(allocate_zeroed(kChunkSize * sizeof(Node))));
  } else if (in_chunk >= kChunkSize / 2 && !spare_ && second_thread_allowed()) {
    warmer_.reset();
    spare_.reset(static_cast<Node*>(allocate_zeroed(kChunkSize * sizeof(Node))));
    warmer_ = std::make_unique<PageWarmer>(
        std::as_writable_bytes(std::span<Node>(spare_.get(), kChunkSize)));
  }
  const auto n = static_cast<std::uint32_t>(size_++);
  node_at(n) = Node{item, kEnd};
  return n;
}

void StaticStore::append(int x, int y, const StaticItem& item) {
  const std::uint32_t node = new_node(item);
  std::uint32_t* link = &heads_.at(x, y);
  if (*link == 0) {
    *link = node;
    return;
  }
  if (tails_) {  // a long list's tail is known without the walk
    Tail& t = tails_->at(x, y);
    // An unused Tail has head 0 and cannot match, as the cell's head is not 0 here.
    if (t.head == *link) {
      node_at(t.node).next = node;
      t.node = node;
      return;
    }
  }
  for (int walked = 0; *link != kEnd; ++walked) {
    // After 16 steps *link is the 17th item. long_tail() walks the rest once and records the head,
    // so the next append takes the shortcut above.
    if (walked == kWalked) {
      std::uint32_t& tail = long_tail(x, y, heads_.at(x, y), *link);
      node_at(tail).next = node;
      tail = node;
      return;
    }
    link = &node_at(*link).next;
  }
  *link = node;
}

std::uint32_t& StaticStore::long_tail(int x, int y, std::uint32_t head, std::uint32_t from) {
  Tail& t = tails_->at(x, y);
  if (t.head != head) {
    t.head = head;
    t.node = from;
    while (node_at(t.node).next != kEnd) t.node = node_at(t.node).next;
  }
  return t.node;
}

void StaticStore::replace(int x, int y, const StaticItem& item) {
  // The old nodes stay in the arena, and the new head number makes a recorded tail stale.
  heads_.at(x, y) = new_node(item);
}

void BitGrid::clear(int x, int y0, int y1) {
  for (int y = y0; y < y1;) {
    Word& w = word(x, y);
    const int from = y % 64;
    const int to = (y1 - y + from) < 64 ? (y1 - y + from) : 64;  // bits from .. to - 1
    // Rows 60 to 69 take bits 60 to 63 of one word, then bits 0 to 5 of the next. A full word is a
    // case of its own because shifting by 64 is undefined.
    const Word bits = (to == 64 ? ~Word{0} : (Word{1} << to) - 1) & ~((Word{1} << from) - 1);
    if (w & bits) w &= ~bits;  // a word never marked is never written
    y += to - from;
  }
}

void AltitudeGrid::widen() {
  auto wide = std::make_unique<Grid<std::int32_t>>();
  std::int32_t* to = wide->data();
  const std::int16_t* from = narrow_.data();
  for (std::size_t i = 0; i < Grid<std::int16_t>::cells(); ++i) to[i] = from[i];
  // Set last: if the allocation throws, the 16-bit grid is still the one in use. Spans taken from
  // column_bytes() earlier still point to the narrow grid.
  wide_ = std::move(wide);
}

void clear_working_rectangle(World& world) {
  // The rectangle must lie inside the grids, as the accesses are unchecked; an empty one clears
  // nothing.
  const Rect& r = world.rect;
  for (int x = r.min_x; x < r.max_x; ++x) {
    for (int y = r.min_y; y < r.max_y; ++y) {
      world.statics.clear_cell(x, y);
      world.karte.at(x, y) = 0;
    }
  }
}

}  // namespace terravel
