#pragma once

// What a compile can tell about the cells it works on: each stage that sets
// tiles, altitudes, colours or items takes a trace type. NoTrace, the one of
// a normal compile, records nothing and adds no work: every hook stands
// behind `if constexpr (Trace::kOn)`. CellTrace records, for the cells of a
// small target rectangle only, what each rule did to them.

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/world.h"
#include "scripts/tables.h"
#include "stages/stage_list.h"

namespace terravel {

// What a step of a trace came from.
struct TraceSource {
  enum class Kind : std::uint8_t { none, table, add_file, mapz };
  Kind kind = Kind::none;
  Table table{};
  // The record's position among the records its reader returns (texture_cliff:
  // group 0 first), -1 for the table's header; a line known at once (the
  // add-file's) goes to `line`.
  std::int32_t record = -1;
  std::int32_t line = 0;

  static TraceSource of(Table t, std::int32_t record) { return {Kind::table, t, record, 0}; }
  static TraceSource of(Table t, std::size_t record) {
    return of(t, static_cast<std::int32_t>(record));
  }
};

// One step: a rule that acted on cell (x, y), in words.
struct TraceEvent {
  TraceStage stage{};
  std::int32_t x = 0, y = 0;
  TraceSource source;
  TraceSource group;  // the texture group a tile came from, when one did
  std::string what;
};

// The trace of a normal compile.
struct NoTrace {
  static constexpr bool kOn = false;
  bool wants(int, int) const { return false; }
  void add(TraceEvent) {}
};

// What a stage's trace parameter may be: NoTrace or CellTrace.
template <typename T>
concept StageTrace = requires(T& trace, TraceEvent event) {
  { T::kOn } -> std::convertible_to<bool>;
  { trace.wants(0, 0) } -> std::convertible_to<bool>;
  trace.add(std::move(event));
};

// Records the steps of the cells of `target`. A stage may call add() from two
// threads; the steps of one cell come from one thread, in their order.
class CellTrace {
 public:
  static constexpr bool kOn = true;

  explicit CellTrace(const Rect& target) : target_(target) {}

  const Rect& target() const { return target_; }
  bool wants(int x, int y) const { return target_.contains(x, y); }
  void add(TraceEvent event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }

  // Keeps the colours of the target as karte.bmp gives them, before a stage
  // changes them.
  void keep_painted(const Grid<std::int32_t>& karte) {
    painted_.clear();
    for (int x = target_.min_x; x < target_.max_x; ++x)
      for (int y = target_.min_y; y < target_.max_y; ++y) painted_.push_back(karte.get(x, y));
  }
  // The painted colour of a cell of the target (0 before keep_painted).
  std::int32_t painted(int x, int y) const {
    if (!wants(x, y) || painted_.empty()) return 0;
    return painted_[static_cast<std::size_t>(x - target_.min_x) *
                        static_cast<std::size_t>(target_.max_y - target_.min_y) +
                    static_cast<std::size_t>(y - target_.min_y)];
  }

  const std::vector<TraceEvent>& events() const { return events_; }
  // The steps of cell (x, y), in the order they happened.
  std::vector<const TraceEvent*> events_at(int x, int y) const {
    std::vector<const TraceEvent*> at;
    for (const TraceEvent& e : events_)
      if (e.x == x && e.y == y) at.push_back(&e);
    return at;
  }

 private:
  Rect target_;
  std::mutex mutex_;
  std::vector<TraceEvent> events_;
  std::vector<std::int32_t> painted_;
};

// The words of the steps.

inline std::string trace_hex(std::int32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}
inline std::string trace_tile(std::int32_t tile) { return "0x" + trace_hex(tile & 0xFFFF, 4); }
inline std::string trace_colour(std::int32_t colour) { return "#" + trace_hex(colour, 6); }
inline std::string trace_colour(std::uint32_t colour) {
  return trace_colour(static_cast<std::int32_t>(colour));
}

// "7" for bounds that take no draw, else "7 drawn from 3..9".
inline std::string trace_drawn(std::int32_t value, std::int32_t lo, std::int32_t hi) {
  std::string text = std::to_string(value);
  if (random_between_draws(lo, hi) != 0)
    text += " drawn from " + std::to_string(lo) + ".." + std::to_string(hi);
  return text;
}

}  // namespace terravel
