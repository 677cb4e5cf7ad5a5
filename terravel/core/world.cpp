#include "core/world.h"

#include <sys/mman.h>

#include <new>

namespace terravel {

void* allocate_zeroed(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  ::madvise(p, bytes, MADV_HUGEPAGE);  // a hint; without it the grid works the same
#endif
  return p;
}

void release_zeroed(void* p, std::size_t bytes) {
  if (p) ::munmap(p, bytes);
}

// Node 0 stands for "no node".
StaticStore::StaticStore() { new_node(); }

std::uint32_t StaticStore::new_node() {
  if ((size_ & (kChunkSize - 1)) == 0) {
    if (size_ >= 0xFFFFFFFFu - kChunkSize) throw std::bad_alloc();
    chunks_.emplace_back(static_cast<Node*>(allocate_zeroed(kChunkSize * sizeof(Node))));
  }
  const auto n = static_cast<std::uint32_t>(size_++);
  node_at(n) = Node{StaticItem{}, 0};
  return n;
}

void StaticStore::append(int x, int y, const StaticItem& item) {
  std::uint32_t node = heads_.at(x, y);
  if (node == 0) {
    node = new_node();
    heads_.at(x, y) = node;
  } else {
    node = tails_.at(x, y);
  }
  const std::uint32_t end = new_node();
  node_at(node).item = item;
  node_at(node).next = end;
  tails_.at(x, y) = end;
}

void StaticStore::replace(int x, int y, const StaticItem& item) {
  const std::uint32_t node = new_node();
  const std::uint32_t end = new_node();
  node_at(node).item = item;
  node_at(node).next = end;
  heads_.at(x, y) = node;
  tails_.at(x, y) = end;
}

void clear_working_rectangle(World& world) {
  const Rect& r = world.rect;
  for (int x = r.min_x; x < r.max_x; ++x) {
    for (int y = r.min_y; y < r.max_y; ++y) {
      world.statics.clear_cell(x, y);
      world.karte.at(x, y) = 0;
      world.coast.at(x, y) = 0;
    }
  }
}

}  // namespace terravel
