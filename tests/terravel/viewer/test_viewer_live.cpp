// view --watch: which cells two views of a world differ in, the server's
// swap of the world with its stream of events, and the whole command on a
// small world whose bitmap is edited while it runs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>
#include <utility>

#include "app/viewer/server.h"
#include "app/viewer/view_changes.h"
#include "output/map_file.h"
#include "test_support.h"
#include "viewer_fixture.h"

namespace terravel::viewer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Answer;
using testing::EventStream;
using testing::request;
using testing::SmallView;

TEST(ViewChanges, NameEachRegionOfChangedCellsByItsBox) {
  // Each case changes cells of its own regions, one after another in the
  // same world: the regions named grow by the case's.
  const std::vector<PlacedItem> items = {{1282, 6, {0x0E00, 7, 0}}, {1285, 6, {0x0E01, 7, 0}}};
  // Both views start with the same items, so the first case, which changes nothing, must give an
  // empty list.
  SmallView before, after;
  before.set_items(items);
  after.set_items(items);
  // The change is made to the later world and is not undone, so adds holds just the boxes that
  // this case brings in addition to those before it.
  struct Case {
    const char* what;
    std::function<void(ViewWorld&)> change;
    std::vector<Rect> adds;
  };
  // The single cells lie 256 columns apart (5, 261, 517, 773, 1029, 1285), so each falls in a
  // region of its own. Boxes exclude their far edge: cell (5, 6) is {5, 6, 6, 7}. The flags of the
  // diff lie column after column, hence x * kMapHeight + y.
  const std::vector<Case> cases = {
      {"nothing", [](ViewWorld&) {}, {}},
      {"a tile id", [](ViewWorld& v) { v.compiled->tile.at(5, 6) = 0x0A0B; }, {{5, 6, 6, 7}}},
      {"an altitude", [](ViewWorld& v) { v.compiled->z.set(261, 6, 200); }, {{261, 6, 262, 7}}},
      {"a colour, not its unused top byte",
       [](ViewWorld& v) {
         // 518 gets bits above the 24 of the colour and must not count: the box ends at 518, where
         // counting it would give 519.
         v.compiled->karte.at(517, 6) = 0x112233;
         v.compiled->karte.at(518, 6) |= 0x7F000000;
       },
       {{517, 6, 518, 7}}},
      {"a painted colour",
       [](ViewWorld& v) { v.painted->karte.at(773, 6) = 0x112233; },
       {{773, 6, 774, 7}}},
      {"the changes against the older world",
       [](ViewWorld& v) { v.diff->cell_flags[std::size_t{1029} * kMapHeight + 6] = 1; },
       {{1029, 6, 1030, 7}}},
      {"an item's hue, beside an item that stays",
       [](ViewWorld& v) { v.items.items[1].item.hue = 9; },
       {{1285, 6, 1286, 7}}},
      {"cells far apart in one region",
       [](ViewWorld& v) {
         // Cells (1546, 250) and (1791, 12) share a region, so one box spans both: the least x and
         // y, and one past the greatest.
         v.compiled->tile.at(1546, 250) = 1;
         v.compiled->tile.at(1792 - 1, 12) = 1;
       },
       {{1546, 12, 1792, 251}}},
      {"cells on both sides of a region's edge, and the map's last",
       [](ViewWorld& v) {
         // 2047 and 2048 are neighbours, but 2048 = 8 * 256 starts a new region, so they give two
         // boxes and are not joined. The last cell shows that a box may end on the map's own edge.
         v.compiled->tile.at(2047, 0) = 1;
         v.compiled->tile.at(2048, 0) = 1;
         v.compiled->tile.at(6143, 4095) = 1;
       },
       {{2047, 0, 2048, 1}, {2048, 0, 2049, 1}, {6143, 4095, 6144, 4096}}},
  };
  std::vector<Rect> want;
  for (const Case& c : cases) {
    c.change(*after.view);
    // The vectors are compared in order, so the cases must stand in the order in which
    // changed_cells() names their regions; a new case goes where its region comes.
    want.insert(want.end(), c.adds.begin(), c.adds.end());
    EXPECT_EQ(changed_cells(*before.view, *after.view), want) << c.what;
  }
  // Without the bitmap on one side there is nothing to compare cell by cell, so a single default
  // Rect replaces the whole list. This has to come last, as the later world has no painted bitmap
  // afterwards.
  after.view->painted.reset();
  EXPECT_EQ(changed_cells(*before.view, *after.view), std::vector<Rect>{Rect{}})
      << "a painted bitmap that cannot be read any more: the whole map";
}

// A server for each test, not one for the suite: these tests swap the world and use up the places
// for streams, which would show in the next test.
class LiveServer : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = server_.bind("127.0.0.1", 0);
    host_ = "127.0.0.1:" + std::to_string(port_);
    thread_ = std::thread([this] { server_.run(world_.view); });
  }
  // With streams still open: stop() ends them.
  void TearDown() override {
    server_.stop();
    thread_.join();
  }
  Answer get(const std::string& target) { return request(port_, target, host_); }

  SmallView world_;
  // live is what makes /events answer. The short heartbeat lets a closed stream be noticed within
  // a fraction of a second and keeps the test of freed places quick.
  Server server_{ServeOptions{.live = true, .heartbeat = 100ms}};
  std::thread thread_;
  int port_ = 0;
  std::string host_;
  // Held by pointer, so that a stream stays where it is when the vector grows.
  std::vector<std::unique_ptr<EventStream>> streams_;
};

TEST_F(LiveServer, ARebuildDropsTheTilesItReachesAndTellsEveryStream) {
  EXPECT_EQ(request(port_, "/events", "attacker.example:" + std::to_string(port_)).status, 403);
  EXPECT_NE(get("/world.json").body.find("\"live\": {\"version\": 0, \"failure\": null}"),
            std::string::npos);
  for (int i = 0; i < 2; ++i) {
    streams_.push_back(std::make_unique<EventStream>(port_, host_));
    EXPECT_NE(streams_.back()->wait_for("event: hello").find("data: {\"version\": 0,"),
              std::string::npos)
        << streams_.back()->received();
  }
  EXPECT_NE(streams_[0]->received().find("Content-Type: text/event-stream"), std::string::npos);
  // Zoom 3: a tile holds 32 x 32 cells.
  const Answer near = get("/tiles/world/3/0/0.png"), far = get("/tiles/world/3/9/9.png");

  // The new world differs at (5, 5) and at (300, 300), but names only the
  // first: the far tile stays as the cache has it.
  SmallView next;
  next.set_cell(5, 5, 0x0A0B, 40, 0xFF0000);
  next.set_cell(300, 300, 0x0A0B, 40, 0xFF0000);
  EXPECT_EQ(server_.update(next.view, {Rect{5, 5, 6, 6}}), 1u);
  for (const auto& stream : streams_) {
    const std::string event = stream->wait_for("event: rebuilt");
    EXPECT_NE(event.find("\nid: 1\ndata: {\"version\": 1, \"cells\": [[5, 5, 6, 6]], \"tiles\": "),
              std::string::npos)
        << stream->received();
    for (const char* tiles : {"[-5, 0, 0, 1, 1]", "[0, 0, 0, 1, 1]", "[3, 0, 0, 1, 1]"})
      EXPECT_NE(event.find(tiles), std::string::npos) << tiles << "\n" << event;
  }
  EXPECT_NE(get("/tiles/world/3/0/0.png").body, near.body);
  EXPECT_EQ(get("/tiles/world/3/9/9.png").body, far.body);
  EXPECT_NE(get("/cell/5/5").body.find("\"tile\": \"0x0A0B\""), std::string::npos);
  EXPECT_NE(get("/world.json").body.find("\"live\": {\"version\": 1,"), std::string::npos);

  // A page that connects later hears the version of now.
  EventStream late(port_, host_);
  EXPECT_NE(late.wait_for("event: hello").find("data: {\"version\": 1,"), std::string::npos);
}

TEST_F(LiveServer, AFailedRebuildIsShownUntilAWorldIsReadOrTheInputsAreFound) {
  streams_.push_back(std::make_unique<EventStream>(port_, host_));
  ASSERT_NE(streams_.back()->wait_for("event: hello"), "");
  const std::string fault = "scripts/items.txt:12: error: no colour before the item";
  const std::string fault_json =
      "{\"message\": \"scripts/items.txt:12: error: no colour before the item\", \"file\": "
      "\"scripts/items.txt\", \"line\": 12}";
  server_.report_failure(fault);
  server_.report_failure(fault);  // told once
  EXPECT_NE(streams_[0]->wait_for("event: failure").find("\"failure\": " + fault_json),
            std::string::npos)
      << streams_[0]->received();
  EXPECT_NE(get("/world.json").body.find("\"failure\": " + fault_json), std::string::npos);
  EventStream late(port_, host_);
  EXPECT_NE(late.wait_for("event: hello").find(fault_json), std::string::npos) << late.received();

  // A rebuild that found nothing to do clears it; so does a new world.
  server_.report_failure(std::nullopt);
  EXPECT_NE(streams_[0]->wait_for("event: failure").find("\"failure\": null"), std::string::npos)
      << streams_[0]->received();
  EXPECT_EQ(streams_[0]->received().find(fault_json), streams_[0]->received().rfind(fault_json));
  server_.report_failure("bmp/karte.bmp: is not a 24-bit bitmap");
  EXPECT_NE(streams_[0]->wait_for("event: failure").find("\"line\": null"), std::string::npos);
  SmallView next;
  server_.update(next.view, {});
  EXPECT_NE(streams_[0]->wait_for("event: rebuilt"), "");
  EXPECT_NE(get("/world.json").body.find("\"failure\": null"), std::string::npos);
}

TEST_F(LiveServer, BoundsItsStreamsAndLeavesTheRenderingFree) {
  // Each greeting is awaited before the next stream opens, so the server has counted them all when
  // one more asks.
  for (int i = 0; i < kEventStreams; ++i) {
    streams_.push_back(std::make_unique<EventStream>(port_, host_));
    ASSERT_NE(streams_.back()->wait_for("event: hello"), "");
  }
  // One above the limit is answered and closed at once, which is why a plain request can read it.
  const Answer refused = get("/events");
  EXPECT_EQ(refused.status, 503);
  EXPECT_NE(refused.headers.find("Retry-After"), std::string::npos);
  // The streams wait in threads of their own and hold no render slot.
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(get("/tiles/altitude/0/" + std::to_string(x) + "/0.png").status, 200);

  // A page that goes away is noticed at a heartbeat, and its place is free.
  streams_.pop_back();
  bool again = false;
  // The place is free only after the server has tried to write to the closed stream, so the first
  // attempts may be refused. Fifty attempts of at most 100 ms each allow about five seconds.
  for (int i = 0; i < 50 && !again; ++i) {
    streams_.push_back(std::make_unique<EventStream>(port_, host_));
    again = !streams_.back()->wait_for("event: hello", 100ms).empty();
    // A refused stream is dropped at once, so that just the accepted one stays in the list.
    if (!again) streams_.pop_back();
  }
  EXPECT_TRUE(again);
}

int free_port() {
  // The address is zeroed, so its port is 0 and the system picks one; getsockname() then tells
  // which, in network byte order. The socket is closed before the return, so that the command can
  // bind the same number.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Tries a real connection and closes it without a request. On loopback a port with no listener
// refuses at once, so the caller can ask again and again.
bool listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return up;
}

// Paints pixels x0..x0+5, y0..y0+5 (from the top) of a 24-bit bottom-up
// bitmap in a colour from elsewhere in it.
void paint_square(const fs::path& file, int x0, int y0) {
  std::vector<std::uint8_t> bmp = terravel::testing::read_bytes(file);
  // Width and height stand at bytes 18 and 22, low byte first. Two bytes of each are read, enough
  // for sizes up to 65535.
  const int width = bmp[18] | bmp[19] << 8, height = bmp[22] | bmp[23] << 8;
  // A row is padded to a multiple of four bytes: 3 pixels are 9 bytes and take 12, while 128
  // pixels are 384 and need no padding.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  // The pixels start after headers of 14 + 40 = 54 bytes, the lowest row first. In a bitmap 128
  // high, y = 10 is therefore stored as row 117.
  auto at = [&](int x, int y) {
    return 54 + static_cast<std::size_t>(height - 1 - y) * stride + static_cast<std::size_t>(x) * 3;
  };
  auto colour = [&](std::size_t i) { return bmp[i] | bmp[i + 1] << 8 | bmp[i + 2] << 16; };
  std::size_t from = at(x0, y0);
  // Looks at every 97th pixel until one differs in colour. 97 does not divide a width of 128, so
  // the column shifts from row to row: (0, 0), (97, 0), (66, 1). The bound ends the search in a
  // bitmap where none is found.
  for (int i = 0; colour(from) == colour(at(x0, y0)) && i < width * height; i += 97)
    from = at(i % width, i / width);
  // Without a second colour the painting would change nothing and no rebuild could follow; this
  // returns before the file is written.
  ASSERT_NE(colour(from), colour(at(x0, y0)));
  for (int y = y0; y < y0 + 6; ++y)
    for (int x = x0; x < x0 + 6; ++x)
      std::copy_n(bmp.begin() + static_cast<std::ptrdiff_t>(from), 3,
                  bmp.begin() + static_cast<std::ptrdiff_t>(at(x, y)));
  // The stream is a temporary, closed at the end of the statement, so the bytes have been handed
  // over when the function returns.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
}

TEST(ViewWatch, AnEditReachesThePageAsTheTilesItChanged) {
  terravel::testing::TempDir dir;
  terravel::testing::copy_example_world(dir.path());
  ASSERT_EQ(terravel::testing::run_worldgen("--size 128 128 '" + dir.path().string() + "'"), 0);
  const int port = free_port();
  const std::string host = "127.0.0.1:" + std::to_string(port);
  terravel::testing::RunningTerravel view(
      dir.path(), "", "7",
      {"view", "--watch", "--port", std::to_string(port), "--factor", "1000", "--seed", "9"});
  // A failed assertion must not leave it watching.
  struct Interrupt {
    pid_t pid;
    ~Interrupt() {
      if (pid > 0) ::kill(pid, SIGINT);
    }
  } interrupt{view.pid()};
  // The port is bound before the first compile; the answers wait for it.
  for (int i = 0; i < 600 && !listening(port); ++i) std::this_thread::sleep_for(50ms);
  EventStream events(port, host);
  ASSERT_NE(events.wait_for("event: hello", 300s), "") << events.received();
  // Zoom 3: tile (0, 0) holds the edit, tile (3, 3) the cells 96 to 127.
  const Answer near = request(port, "/tiles/world/3/0/0.png", host);
  const Answer far = request(port, "/tiles/world/3/3/3.png", host);
  ASSERT_EQ(near.status, 200);

  paint_square(dir / "bmp/karte.bmp", 10, 10);
  const std::string event = events.wait_for("event: rebuilt", 300s);
  ASSERT_NE(event, "") << events.received();
  EXPECT_NE(event.find("\"version\": 1"), std::string::npos) << event;
  const std::string cells = event.substr(0, event.find("\"tiles\""));
  bool covered = false;
  const std::regex box(R"(\[(\d+), (\d+), (\d+), (\d+)\])");
  for (std::sregex_iterator m(cells.begin(), cells.end(), box), end; m != end; ++m)
    covered = covered || (std::stoi((*m)[1]) <= 10 && std::stoi((*m)[2]) <= 10 &&
                          std::stoi((*m)[3]) >= 16 && std::stoi((*m)[4]) >= 16);
  EXPECT_TRUE(covered) << event;
  EXPECT_NE(request(port, "/tiles/world/3/0/0.png", host).body, near.body);
  EXPECT_EQ(request(port, "/tiles/world/3/3/3.png", host).body, far.body);
  EXPECT_EQ(request(port, "/events", "attacker.example:" + std::to_string(port)).status, 403);

  // Another compile of the world, which this watch sees no input of: the
  // page follows the state file and shows what the map file holds now.
  ASSERT_EQ(terravel::testing::run_terravel_with_args(
                dir.path(), {"--quiet", "compile", "--draws", "local", "--seed", "99"})
                .status,
            0);
  const std::string theirs = events.wait_for("event: rebuilt", 60s);
  EXPECT_NE(theirs.find("\"version\": 2"), std::string::npos) << events.received();
  const std::vector<std::uint8_t> map = terravel::testing::read_bytes(dir / "world.map");
  for (const auto& [x, y] : {std::pair{3, 4}, {40, 90}, {127, 127}}) {
    const std::size_t at = map_record_offset(x, y);
    char tile[24];
    std::snprintf(tile, sizeof tile, "\"tile\": \"0x%04X\"", map[at] | map[at + 1] << 8);
    const std::string cell = "/cell/" + std::to_string(x) + "/" + std::to_string(y);
    EXPECT_NE(request(port, cell, host).body.find(tile), std::string::npos) << cell;
  }

  // A table that cannot be opened: the page hears of it, naming the file,
  // until the next rebuild. The other compile used other settings than this
  // watch's, so that rebuild compiles the world again (a rebuilt event);
  // either way the page's state says no fault any more.
  fs::rename(dir / "scripts/texture_area.txt", dir / "texture_area.away");
  const std::string failed = events.wait_for("event: failure", 60s);
  EXPECT_NE(failed.find("\"file\": \"scripts/texture_area.txt\""), std::string::npos)
      << events.received();
  // (The other compile's state file may have been seen twice, as it is written
  // before and after the world's files: wait for the watch's own.)
  fs::rename(dir / "texture_area.away", dir / "scripts/texture_area.txt");
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  bool cleared = false;
  while (!cleared && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    cleared =
        terravel::testing::read_text(dir / ".terravel-made").find("\nseed 9\n") !=
            std::string::npos &&
        request(port, "/world.json", host).body.find("\"failure\": null") != std::string::npos;
  }
  EXPECT_TRUE(cleared) << events.received();

  ::kill(std::exchange(interrupt.pid, 0), SIGINT);
  const terravel::testing::RunResult r = view.finish();
  EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
  EXPECT_NE(r.out.find("http://127.0.0.1:" + std::to_string(port) + "/\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("rebuilt: changed bmp/karte.bmp (1 block)"), std::string::npos) << r.out;
  // Compiled with the settings the command line gave, as the state records.
  const std::string state = terravel::testing::read_text(dir / ".terravel-made");
  EXPECT_NE(state.find("\nseed 9\n"), std::string::npos) << state;
  EXPECT_NE(state.find("\nfactor 1000\n"), std::string::npos) << state;
}

TEST(ViewWatch, AWorldThatCannotBeCompiledAtTheStartIsShownWithItsFault) {
  terravel::testing::TempDir dir;
  terravel::testing::copy_example_world(dir.path());
  ASSERT_EQ(terravel::testing::run_worldgen("--size 64 64 '" + dir.path().string() + "'"), 0);
  ASSERT_EQ(terravel::testing::run_terravel_with_args(
                dir.path(), {"--quiet", "compile", "--draws", "local", "--seed", "4"})
                .status,
            0);
  // The compile needs items.txt; the page's world does not.
  fs::rename(dir / "scripts/items.txt", dir / "items.away");
  const int port = free_port();
  const std::string host = "127.0.0.1:" + std::to_string(port);
  terravel::testing::RunningTerravel view(dir.path(), "", "7",
                                          {"view", "--watch", "--port", std::to_string(port)});
  struct Interrupt {
    pid_t pid;
    ~Interrupt() {
      if (pid > 0) ::kill(pid, SIGINT);
    }
  } interrupt{view.pid()};
  for (int i = 0; i < 600 && !listening(port); ++i) std::this_thread::sleep_for(50ms);
  EventStream events(port, host);
  const std::string hello = events.wait_for("event: hello", 60s);
  EXPECT_NE(hello.find("\"file\": \"scripts/items.txt\""), std::string::npos) << events.received();
  EXPECT_NE(request(port, "/world.json", host).body.find("cannot be opened"), std::string::npos);
  ::kill(std::exchange(interrupt.pid, 0), SIGINT);
  view.finish();
}

}  // namespace
}  // namespace terravel::viewer
