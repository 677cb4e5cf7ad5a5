#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/random.h"

namespace terravel {

// The default size of a world, in cells.
inline constexpr int kMapWidth = 6144;
inline constexpr int kMapHeight = 4096;
// The grids reach this many cells past the far edges, so the stages may look a
// few cells beyond the map without a check.
inline constexpr int kMargin = 5;
// The largest side a world may have. With the margin every grid position still
// fits 16 bits, as the add-file and the item log keep them; a world this large
// keeps about 14 bytes of grids a cell (colour 4, list head 4, altitude 2, tile
// 2, altitude offset 1, mark 1/8), 14 GiB in all; and its extracted bitmap
// (3 bytes a cell and the header) still fits a BMP header's 32-bit file size.
inline constexpr int kMaxWorldSide = 32760;

// A world's size in cells: both sides multiples of 8 (the map's blocks).
struct WorldSize {
  std::int32_t width = kMapWidth;
  std::int32_t height = kMapHeight;
  friend bool operator==(const WorldSize&, const WorldSize&) = default;
  bool is_default() const { return width == kMapWidth && height == kMapHeight; }
  std::string text() const { return std::to_string(width) + " x " + std::to_string(height); }
};

// Empty when `width` x `height` is a size a world may have, else why not.
std::string world_size_problem(std::int64_t width, std::int64_t height);

// The size written as two whole numbers; nothing, with `error` set to one line
// ("size W H: ..."), when they are not numbers or not a size a world may have.
std::optional<WorldSize> parse_world_size(std::string_view width, std::string_view height,
                                          std::string& error);

namespace detail {
struct ActiveSize {
  int width = kMapWidth, height = kMapHeight;
  int grid_width = kMapWidth + kMargin, grid_height = kMapHeight + kMargin;
};
inline ActiveSize active_size;
}  // namespace detail

// The size of the world this process works on. One World lives in a process at
// a time, and its grids take the size set when they are made: set the size
// before making a World (make_world does both).
void set_world_size(WorldSize size);
inline WorldSize world_size() { return {detail::active_size.width, detail::active_size.height}; }
inline int map_width() { return detail::active_size.width; }
inline int map_height() { return detail::active_size.height; }
inline int grid_width() { return detail::active_size.grid_width; }
inline int grid_height() { return detail::active_size.grid_height; }
inline int blocks_x() { return detail::active_size.width / 8; }
inline int blocks_y() { return detail::active_size.height / 8; }
inline std::size_t map_cells() {
  return static_cast<std::size_t>(map_width()) * static_cast<std::size_t>(map_height());
}

// Zeroed memory straight from the system, in huge pages where it offers them:
// a grid is touched cell by cell, and small pages would cost a fault every 4 KiB.
void* allocate_zeroed(std::size_t bytes);
void release_zeroed(void* p, std::size_t bytes);

// An array of n zeroed elements from allocate_zeroed, for scratch buffers as
// large as a grid: only the pages written to cost memory.
template <typename T>
class ZeroedArray {
 public:
  explicit ZeroedArray(std::size_t n)
      : data_(static_cast<T*>(allocate_zeroed(n * sizeof(T))), Free{n * sizeof(T)}) {}
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }

 private:
  struct Free {
    std::size_t bytes;
    void operator()(T* p) const { release_zeroed(p, bytes); }
  };
  std::unique_ptr<T, Free> data_;
};

// One grid element per cell, all elements of one x together. Untouched parts of
// a grid cost no memory.
template <typename T>
class Grid {
 public:
  Grid() : data_(static_cast<T*>(allocate_zeroed(bytes())), Free{bytes()}) {}

  static std::size_t index(int x, int y) {
    return static_cast<std::size_t>(x) * static_cast<std::size_t>(grid_height()) +
           static_cast<std::size_t>(y);
  }
  static bool inside(int x, int y) {
    return static_cast<unsigned>(x) < static_cast<unsigned>(grid_width()) &&
           static_cast<unsigned>(y) < static_cast<unsigned>(grid_height());
  }

  // Unchecked access; the caller keeps (x, y) inside the grid.
  T& at(int x, int y) { return data_.get()[index(x, y)]; }
  const T& at(int x, int y) const { return data_.get()[index(x, y)]; }

  // Checked read: a position outside the grid (a negative coordinate, or past
  // the margin) reads 0, like the unwritten margin.
  T get(int x, int y) const { return inside(x, y) ? at(x, y) : T{}; }

  T* column(int x) { return data_.get() + index(x, 0); }
  const T* column(int x) const { return data_.get() + index(x, 0); }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  // The memory of columns x0 .. x1 - 1.
  std::span<std::byte> column_bytes(int x0, int x1) {
    return std::as_writable_bytes(
        std::span<T>(column(x0), static_cast<std::size_t>(x1 - x0) * grid_cells_per_column()));
  }

  static std::size_t cells() {
    return static_cast<std::size_t>(grid_width()) * static_cast<std::size_t>(grid_height());
  }
  static std::size_t bytes() { return cells() * sizeof(T); }

 private:
  static std::size_t grid_cells_per_column() { return static_cast<std::size_t>(grid_height()); }
  struct Free {
    std::size_t bytes;
    void operator()(T* p) const { release_zeroed(p, bytes); }
  };
  std::unique_ptr<T, Free> data_;
};

// One bit per cell, all bits of one x together.
class BitGrid {
 public:
  using Word = std::uint64_t;
  static std::size_t words_per_column() {
    return static_cast<std::size_t>(grid_height() + 63) / 64;
  }

  // Unchecked; the caller keeps (x, y) inside the grid.
  bool at(int x, int y) const { return (word(x, y) >> (y % 64)) & 1; }
  void set(int x, int y, bool on) {
    Word& w = word(x, y);
    const Word bit = Word{1} << (y % 64);
    w = on ? (w | bit) : (w & ~bit);
  }
  // Clears the bits of rows y0 .. y1 - 1 of column x.
  void clear(int x, int y0, int y1);

 private:
  Word& word(int x, int y) { return words_.data()[index(x, y)]; }
  const Word& word(int x, int y) const { return words_.data()[index(x, y)]; }
  static std::size_t index(int x, int y) {
    return static_cast<std::size_t>(x) * words_per_column() + static_cast<std::size_t>(y / 64);
  }
  ZeroedArray<Word> words_{static_cast<std::size_t>(grid_width()) * words_per_column()};
};

// The altitude of every cell. Tables give altitudes of a byte or two, so the
// grid keeps 16 bits a cell; the first altitude that does not fit in 16 bits
// moves the whole grid to 32 bits for good, so no altitude is ever cut.
class AltitudeGrid {
 public:
  using Index = std::size_t;
  static Index index(int x, int y) { return Grid<std::int32_t>::index(x, y); }

  // Unchecked; the caller keeps (x, y) inside the grid.
  std::int32_t at(int x, int y) const { return load(index(x, y)); }
  void set(int x, int y, std::int32_t z) { store(index(x, y), z); }
  // Checked read: outside the grid reads 0, like Grid::get.
  std::int32_t get(int x, int y) const { return Grid<std::int32_t>::inside(x, y) ? at(x, y) : 0; }

  // The same by index, for loops over a column (index(x, 0) + y).
  std::int32_t load(Index i) const { return wide_ ? wide_->data()[i] : narrow_.data()[i]; }
  void store(Index i, std::int32_t z) {
    if (wide_) {
      wide_->data()[i] = z;
    } else if (z == static_cast<std::int16_t>(z)) {
      narrow_.data()[i] = static_cast<std::int16_t>(z);
    } else {
      widen();
      wide_->data()[i] = z;
    }
  }

  bool wide() const { return wide_ != nullptr; }

  // The memory of columns x0 .. x1 - 1 as the grid keeps them now.
  std::span<std::byte> column_bytes(int x0, int x1) {
    return wide_ ? wide_->column_bytes(x0, x1) : narrow_.column_bytes(x0, x1);
  }

 private:
  void widen();

  Grid<std::int16_t> narrow_;
  std::unique_ptr<Grid<std::int32_t>> wide_;
};

// The cells a compile job works on: min inclusive, max exclusive.
struct Rect {
  std::int32_t min_x = 0, min_y = 0, max_x = map_width(), max_y = map_height();
  bool contains(int x, int y) const { return x >= min_x && x < max_x && y >= min_y && y < max_y; }
  // Grows the rectangle to hold `r` too (an empty one, min past max, grows to `r`).
  void include(const Rect& r) {
    min_x = std::min(min_x, r.min_x), min_y = std::min(min_y, r.min_y);
    max_x = std::max(max_x, r.max_x), max_y = std::max(max_y, r.max_y);
  }
  void include(int x, int y) { include(Rect{x, y, x + 1, y + 1}); }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct StaticItem {
  std::int32_t tile = 0;
  std::int32_t z = 0;
  std::int32_t hue = 0;
};

class PageWarmer;

// The static items of every cell. Each cell's list is a chain of nodes in one
// arena that ends in the one shared end-marker node (kEnd), which carries no
// item; a head of 0 means the cell has no list, a head of kEnd an empty one.
// Lists are short, so appending walks to the end of a list; a list longer than
// kWalked items keeps its tail in `tails_`, so that a table placing thousands
// of items on a cell appends each in constant time. Writers consume a list by
// moving its head along the chain.
class StaticStore {
 public:
  StaticStore();
  ~StaticStore();
  StaticStore(StaticStore&&) noexcept;
  StaticStore& operator=(StaticStore&&) noexcept;

  bool has_list(int x, int y) const { return heads_.at(x, y) != 0; }
  // Appends an item after the cell's items, making a list if there is none.
  void append(int x, int y, const StaticItem& item);
  // Gives the cell a new list of exactly this item; the old list is dropped.
  void replace(int x, int y, const StaticItem& item);

  // Walking a list: head(x, y) is 0 or a node; a node is an item while
  // next(node) != 0.
  std::uint32_t head(int x, int y) const { return heads_.at(x, y); }
  void set_head(int x, int y, std::uint32_t node) { heads_.at(x, y) = node; }
  void clear_cell(int x, int y) { heads_.at(x, y) = 0; }
  std::uint32_t next(std::uint32_t node) const { return node_at(node).next; }
  const StaticItem& item(std::uint32_t node) const { return node_at(node).item; }

  std::size_t node_count() const { return size_; }

  // The memory of the list heads of columns x0 .. x1 - 1.
  std::span<std::byte> head_bytes(int x0, int x1) { return heads_.column_bytes(x0, x1); }

  // While a Lane of a store lives on a thread, the lists that thread makes in
  // the store take their nodes from blocks of the lane's own, handed out under
  // a lock: two threads, each with a lane, may then make lists at once, as
  // long as they never touch the same cell at the same time. Node numbers
  // then differ from one run to the next; the lists do not.
  class Lane {
   public:
    explicit Lane(StaticStore& store);
    ~Lane();
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

   private:
    friend class StaticStore;
    StaticStore& store_;
    Lane* outer_;
    std::uint32_t next_ = 0, end_ = 0;
  };

 private:
  struct Node {
    StaticItem item;
    std::uint32_t next;
  };
  // Nodes live in fixed-size chunks, so growing never moves or copies them.
  // A chunk is 4 MiB: the last one and the spare cost at most that much each
  // beyond the nodes in use.
  static constexpr unsigned kChunkBits = 18;
  static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
  Node& node_at(std::uint32_t n) { return chunks_[n >> kChunkBits].get()[n & (kChunkSize - 1)]; }
  const Node& node_at(std::uint32_t n) const {
    return chunks_[n >> kChunkBits].get()[n & (kChunkSize - 1)];
  }
  // A node holding `item` that ends its list.
  std::uint32_t new_node(const StaticItem& item);
  std::uint32_t new_node_here(const StaticItem& item);
  // A new block of nodes for `lane`.
  void fill_lane(Lane& lane);
  static constexpr std::size_t kLaneBlock = 4096;  // divides kChunkSize
  // Node numbers are 32 bits: at most this many chunks, whose slots are made
  // at once, so a lane taking a chunk never moves the slots another reads.
  static constexpr std::size_t kMaxChunks = (std::size_t{1} << 32) >> kChunkBits;
  // The last node of the long list of cell (x, y) that begins at `head`, whose
  // node `from` (past the first kWalked) is known; made the list's tail
  // `node` after.
  std::uint32_t& long_tail(int x, int y, std::uint32_t head, std::uint32_t from);

  // Node 0 stands for "no node"; node 1 is the end marker every list shares.
  static constexpr std::uint32_t kEnd = 1;

  Grid<std::uint32_t> heads_;
  // The tails of long lists, with the head each was taken for: nodes are never
  // reused, so a head that moved (a list replaced, cleared or consumed) shows
  // that the tail is stale. Made with the store: its pages cost memory only
  // where a list grew long, and two threads appending to lists of their own
  // never make it at once.
  static constexpr int kWalked = 16;
  struct Tail {
    std::uint32_t head, node;
  };
  std::unique_ptr<Grid<Tail>> tails_ = std::make_unique<Grid<Tail>>();
  struct FreeChunk {
    void operator()(Node* p) const { release_zeroed(p, kChunkSize * sizeof(Node)); }
  };
  std::vector<std::unique_ptr<Node, FreeChunk>> chunks_;
  std::size_t size_ = 0;
  // The chunk to take next, made once the last one is half full and given its
  // pages on a second thread meanwhile: the stages that fill the store then
  // find them ready. Declared last, so the thread ends before a chunk is freed.
  std::unique_ptr<Node, FreeChunk> spare_;
  std::unique_ptr<PageWarmer> warmer_;
};

// Paths named by config.dat.
struct Config {
  std::string map_path;
  std::string statics_data_path;
  std::string statics_index_path;
};

// Everything the jobs of one run share: the grids, the working rectangle, the
// static items, the configuration and the random generator. The menu and the
// command line make one for the jobs of a run; check, diff, explain, view and
// watch make their own. Passed by reference.
struct World {
  WorldSize size = world_size();  // the size its grids were made for
  Grid<std::int32_t> karte;       // terrain colour 0x00RRGGBB
  StaticStore statics;            // per-cell static item lists
  AltitudeGrid z;                 // altitude
  BitGrid mark;                   // per-cell mark
  // Land tile id: the map file keeps its low 16 bits and no stage reads a tile
  // back, so 16 bits hold every tile the tables can give.
  Grid<std::uint16_t> tile;
  Grid<std::int8_t> mapz;  // altitude offset from mapz.bmp, -128 to 127
  Rect rect;
  Config config;
  Random rng;
  // True until a job has run: every grid is still as zeroed as it came.
  bool untouched = true;
};

// A World of `size`, which becomes the process's size.
std::unique_ptr<World> make_world(WorldSize size);

// Clears the static lists and World::karte inside the working rectangle.
void clear_working_rectangle(World& world);

}  // namespace terravel
