#include "core/world.h"

#include <cstring>
#include <new>

namespace terravel {

// Node 0 stands for "no node".
StaticStore::StaticStore()
    : nodes_(new Node[1u << 16]), size_(1), capacity_(1u << 16) {
  nodes_[0] = Node{StaticItem{}, 0};
}

std::uint32_t StaticStore::new_node() {
  if (size_ == capacity_) {
    const std::size_t grown = capacity_ * 2;
    if (grown > 0xFFFFFFFFu) throw std::bad_alloc();
    std::unique_ptr<Node[]> bigger(new Node[grown]);
    std::memcpy(bigger.get(), nodes_.get(), size_ * sizeof(Node));
    nodes_ = std::move(bigger);
    capacity_ = grown;
  }
  const auto n = static_cast<std::uint32_t>(size_++);
  nodes_[n] = Node{StaticItem{}, 0};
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
  nodes_[node].item = item;
  nodes_[node].next = end;
  tails_.at(x, y) = end;
}

void StaticStore::replace(int x, int y, const StaticItem& item) {
  const std::uint32_t node = new_node();
  const std::uint32_t end = new_node();
  nodes_[node].item = item;
  nodes_[node].next = end;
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
