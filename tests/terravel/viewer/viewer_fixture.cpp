/*
 * Gives the viewer's tests a plain HTTP client over loopback sockets and a world built in memory.
 * The client either reads one whole answer or keeps an event stream open and picks events out of
 * it. SmallView fills a ViewWorld without any files and with its futures already complete, so
 * nothing has to be waited for. Its setters also refresh the counts and summaries derived from
 * what they change.
 */
#include "viewer_fixture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "test_support.h"

namespace terravel::viewer::testing {

namespace {

// The shared state outlives the local promise, so the future stays valid after the return.
template <typename T>
std::shared_future<T> ready(T value) {
  std::promise<T> p;
  p.set_value(std::move(value));
  return p.get_future().share();
}

// Blocks are numbered down each column: with 512 blocks to a column, cell 10, 10 lies in block 1 *
// 512 + 1 = 513.
std::size_t block_of(int x, int y) {
  return static_cast<std::size_t>(x / 8) * static_cast<std::size_t>(blocks_y()) +
         static_cast<std::size_t>(y / 8);
}

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// MSG_NOSIGNAL turns a connection closed by the server into a failed expectation instead of a
// signal that ends the test program.
void send_all(int fd, const std::string& text) {
  EXPECT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

}  // namespace

// Asks the server to close the connection, because the end of the answer is found by reading until
// recv returns nothing more.
Answer request(int port, const std::string& target, const std::string& host,
               const std::string& method) {
  const int fd = connect_to(port);
  send_all(fd,
           method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
  std::string reply;
  char buffer[65536];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
    reply.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  Answer a;
  const std::size_t end = reply.find("\r\n\r\n");
  // The status is the three digits after the nine characters of "HTTP/1.1 ", hence at least 12. A
  // shorter or headless reply gives an untouched Answer.
  if (reply.size() < 12 || end == std::string::npos) return a;
  a.status = std::stoi(reply.substr(9, 3));
  a.headers = reply.substr(0, end);
  a.body = reply.substr(end + 4);
  return a;
}

EventStream::EventStream(int port, const std::string& host) : fd_(connect_to(port)) {
  send_all(fd_, "GET /events HTTP/1.1\r\nHost: " + host + "\r\nAccept: text/event-stream\r\n\r\n");
}

EventStream::~EventStream() { ::close(fd_); }

// Returns the event from the match up to its blank line, or "" on timeout or a closed stream.
// Events before the match are passed over for good: with a and b waiting, asking for b leaves a
// out of reach of later calls.
std::string EventStream::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Each event comes whole in one chunk of the answer.
    const std::size_t at = got_.find(text, taken_);
    const std::size_t end = at == std::string::npos ? at : got_.find("\n\n", at);
    if (end != std::string::npos) {
      taken_ = end + 2;
      return got_.substr(at, end - at);
    }
    // Worked out anew on each pass, so that unrelated events cannot stretch the timeout.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return "";
    got_.append(buffer, static_cast<std::size_t>(n));
  }
}

SmallView::SmallView() : view(std::make_shared<ViewWorld>()) {
  view->compiled = terravel::testing::make_world();
  view->painted = terravel::testing::make_world();
  for (int x = 0; x < kMapWidth; ++x) {
    std::fill_n(view->compiled->karte.column(x), kMapHeight, static_cast<std::int32_t>(kGround));
    std::fill_n(view->compiled->tile.column(x), kMapHeight, std::uint16_t{0x0100});
    std::fill_n(view->painted->karte.column(x), kMapHeight,
                static_cast<std::int32_t>(kPaintedGround));
  }
  view->tokens.colour_records = {{7, static_cast<std::int32_t>(kPaintedGround)}};
  view->has_painted = view->has_items = view->has_diff = true;
  std::promise<void> done;
  done.set_value();
  view->rest = done.get_future().share();
  // Even an empty list is needed here, to size the block table and the counts.
  set_items({});
  view->diff = WorldDiff{};
  view->diff->cell_flags.assign(static_cast<std::size_t>(kMapWidth) * kMapHeight, 0);
  summarise_diff(*view);
  set_findings({});
}

void SmallView::set_cell(int x, int y, std::uint16_t tile, int altitude, std::uint32_t colour) {
  view->compiled->tile.at(x, y) = tile;
  view->compiled->z.set(x, y, altitude & 0xFF);  // as the map file's byte
  view->compiled->karte.at(x, y) = static_cast<std::int32_t>(colour);
}

// Sorts by block, then makes block_first a running total, so block b holds the items from
// block_first[b] up to block_first[b + 1]. Three items in block 513 leave entries up to 513 at 0
// and those from 514 on at 3. The stable sort keeps the caller's order within a block.
void SmallView::set_items(std::vector<PlacedItem> items) {
  std::stable_sort(items.begin(), items.end(), [](const PlacedItem& a, const PlacedItem& b) {
    return block_of(a.x, a.y) < block_of(b.x, b.y);
  });
  WorldItems& w = view->items;
  w.items = std::move(items);
  w.block_first.assign(
      static_cast<std::size_t>(blocks_x()) * static_cast<std::size_t>(blocks_y()) + 1, 0);
  for (const PlacedItem& p : w.items) ++w.block_first[block_of(p.x, p.y) + 1];
  for (std::size_t b = 1; b < w.block_first.size(); ++b) w.block_first[b] += w.block_first[b - 1];
  count_items(*view);
}

// Replaces the cell's flags rather than adding to them, so kinds of change must be passed
// together.
void SmallView::set_changed(int x, int y, std::uint8_t flags) {
  view->diff->cell_flags[static_cast<std::size_t>(x) * kMapHeight + static_cast<std::size_t>(y)] =
      flags;
  summarise_diff(*view);
}

void SmallView::set_findings(std::vector<Finding> findings) {
  view->findings = ready(std::move(findings));
}

}  // namespace terravel::viewer::testing
