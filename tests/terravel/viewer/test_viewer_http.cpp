/*
 * Checks the viewer's HTTP server by sending it real requests over loopback and comparing
 * statuses, headers and bodies. Most tests share one server, started once on a port the system
 * picks and run in a thread of its own, over a small world filled in memory before that thread
 * starts. The test of explanations starts a second server instead, because it has to work in the
 * folder of a world compiled on disk. The last test calls the command line inside the test program
 * and needs no server.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/cli/command_line.h"
#include "app/viewer/server.h"
#include "app/viewer/view_json.h"
#include "test_support.h"
#include "viewer_fixture.h"

namespace terravel::viewer {
namespace {

using testing::Answer;
using testing::request;
using testing::SmallView;

class ViewerServer : public ::testing::Test {
 protected:
  // The order matters: the world is filled before the thread starts, since the server reads it
  // from there on, and bind() comes before run() because asking for port 0 lets the system choose
  // and the tests need the number it returns.
  static void SetUpTestSuite() {
    world_ = new SmallView;
    world_->set_cell(12, 34, 0x0A0B, -5, 0x112233);
    // Two items on one cell, of which only 0x0E00 gets a name below, so that the cell's answer
    // shows both a name and a null.
    world_->set_items({{12, 34, {0x0E00, 7, 0}}, {12, 34, {0x0E01, 20, 3}}});
    ViewWorld& v = *world_->view;
    v.names.colours = {{testing::kPaintedGround, 7, "reed bed"}};
    v.names.tables.groups = {{7, "Dry reeds"}};
    v.names.tables.items = {{0x0E00, "cattail"}};
    v.names.tile_groups = {{0x0A0B, 7}};
    // The message names one place, (7, 8), while one_pixel_places below holds three. The code on
    // the finding is what ties that list to it.
    Finding one_pixel("bmp/karte.bmp", 0, Severity::note,
                      "3 one-pixel errors that tupfex would repaint, the first at (7, 8)");
    one_pixel.code = std::string(kOnePixelCode);
    // The second finding has no code, so its place in the JSON, [[12, 34]], can come only from the
    // text of its message.
    world_->set_findings(
        {Finding("scripts/texture_area.txt", 4, Severity::warning, "a group without tiles"),
         Finding("bmp/karte.bmp", 0, Severity::note, "odd pixel at (12, 34)"), one_pixel});
    v.one_pixel_places = {{7, 8}, {100, 9}, {6000, 4000}};
    v.min_altitude = -5;
    v.max_altitude = 0;
    server_ = new Server;
    port_ = server_->bind("127.0.0.1", 0);
    thread_ = new std::thread([] { server_->run(world_->view); });
  }
  // stop() makes run() return, without which join() would wait forever. The thread is joined
  // before it is deleted, as destroying a joinable std::thread ends the program, and the server
  // and the world go last because the thread uses both.
  static void TearDownTestSuite() {
    server_->stop();
    thread_->join();
    delete thread_;
    delete server_;
    delete world_;
  }
  // Sends the server's own address and port as the host, since a request under another host is
  // answered 403 whatever its target.
  static Answer get(const std::string& target) {
    return request(port_, target, "127.0.0.1:" + std::to_string(port_));
  }

  static SmallView* world_;
  static Server* server_;
  static std::thread* thread_;
  static int port_;
};
SmallView* ViewerServer::world_ = nullptr;
Server* ViewerServer::server_ = nullptr;
std::thread* ViewerServer::thread_ = nullptr;
int ViewerServer::port_ = 0;

TEST_F(ViewerServer, ServesThePageTilesAndCells) {
  const Answer page = get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("/leaflet/leaflet.js"), std::string::npos);
  EXPECT_NE(page.headers.find("Content-Security-Policy"), std::string::npos);
  for (const char* asset : {"/viewer.js", "/leaflet/leaflet.js", "/leaflet/leaflet.css",
                            "/leaflet/images/layers.png", "/leaflet/LICENSE"})
    EXPECT_EQ(get(asset).status, 200) << asset;
  // At zoom 0 a tile spans 256 cells, so at zoom -5 it spans 256 * 32 = 8192, and tile 0/0 covers
  // the whole map of 6144 x 4096 cells.
  for (const char* layer : {"world", "painted", "altitude", "items", "diff", "mended", "before"}) {
    const Answer png = get(std::string("/tiles/") + layer + "/-5/0/0.png");
    EXPECT_EQ(png.status, 200) << layer;
    // These eight bytes are the signature that begins each PNG file, so an error text sent with
    // status 200 would not pass.
    EXPECT_EQ(png.body.substr(0, 8), "\x89PNG\r\n\x1a\n") << layer;
  }
  // The legend's highlights, over either colour layer.
  for (const char* mark :
       {"/mark/world/406080/0/0/0.png", "/mark/painted/102030,112233/-5/0/0.png"})
    EXPECT_EQ(get(mark).body.substr(0, 8), "\x89PNG\r\n\x1a\n") << mark;
  // The second request of a tile comes from the cache, the same bytes.
  EXPECT_EQ(get("/tiles/world/0/0/0.png").body, get("/tiles/world/0/0/0.png").body);

  const Answer cell = get("/cell/12/34");
  EXPECT_EQ(cell.status, 200);
  EXPECT_EQ(cell.body, cell_json(*world_->view, 12, 34));
  // The body was just compared with cell_json() itself, which would agree even if that function
  // were wrong; these literal parts pin what it writes. Blocks are 8 x 8 cells numbered down the
  // columns, 4096 / 8 = 512 to a column: cell (12, 34) lies in block (1, 4), number 1 * 512 + 4 =
  // 516.
  for (const char* part :
       {"\"x\": 12, \"y\": 34", "\"block\": {\"x\": 1, \"y\": 4, \"number\": 516}",
        "\"tile\": \"0x0A0B\"", "\"altitude\": -5",
        "\"painted\": {\"colour\": \"#102030\", \"group\": 7, \"group_name\": \"Dry reeds\", "
        "\"name\": \"reed bed\"}",
        "\"tile_group\": {\"id\": 7, \"name\": \"Dry reeds\"}",
        "\"items\": [{\"tile\": \"0x0E00\", \"z\": 7, \"hue\": 0, \"name\": \"cattail\"}, "
        "{\"tile\": \"0x0E01\", \"z\": 20, \"hue\": 3, \"name\": null}]",
        "\"why\": null"})
    EXPECT_NE(cell.body.find(part), std::string::npos) << part << "\n" << cell.body;

  const Answer findings = get("/findings.json");
  EXPECT_NE(findings.body.find("scripts/texture_area.txt:4: warning: a group without tiles"),
            std::string::npos);
  EXPECT_NE(findings.body.find("\"places\": [[12, 34]]"), std::string::npos);
  // The count of one-pixel errors carries every place, not only those its message names.
  EXPECT_NE(findings.body.find("\"code\": \"B004\", \"places\": [[7, 8], [100, 9], [6000, 4000]]"),
            std::string::npos)
      << findings.body;
  const std::string world = get("/world.json").body;
  for (const char* part :
       {"\"max_zoom\": 3", "\"altitude_range\": [-5, 0]",
        "\"colours\": [{\"colour\": \"#102030\", \"group\": 7, \"name\": \"reed bed\"}]",
        "\"before\": true"})
    EXPECT_NE(world.find(part), std::string::npos) << part << "\n" << world;
}

TEST_F(ViewerServer, AnswersNothingElse) {
  // Many cases lie one step outside a limit: zoom 4 and -6 around the range -5 to 3, column 24 at
  // zoom 0 because 24 * 256 = 6144 is the map's width, and cells 6144 and 4096. 99999999999 does
  // not fit in 32 bits. The marks fail on a colour of five digits, a layer that has no marks, an
  // empty colour after the comma and a zoom too high.
  for (const char* target : {"/tiles/world/4/0/0.png",
                             "/tiles/world/0/24/0.png",
                             "/tiles/world/-6/0/0.png",
                             "/tiles/nothing/0/0/0.png",
                             "/tiles/world/0/0/0.jpg",
                             "/tiles/world/0/0/99999999999.png",
                             "/cell/6144/0",
                             "/cell/0/4096",
                             "/cell/-1/0",
                             "/cell/1/2/3",
                             "/../../etc/passwd",
                             "/%2e%2e/%2e%2e/etc/passwd",
                             "/leaflet/../../../etc/passwd",
                             "/index.html/..",
                             "/leaflet/%2e%2e/%2e%2e/CMakeLists.txt",
                             "/viewer.cpp",
                             "/leaflet/",
                             "/mark/world/40608/0/0/0.png",
                             "/mark/altitude/406080/0/0/0.png",
                             "/mark/world/406080,/0/0/0.png",
                             "/mark/world/406080/4/0/0.png",
                             "/events"})  // a world not watched has no stream of rebuilds
    EXPECT_EQ(get(target).status, 404) << target;
}

TEST_F(ViewerServer, RefusesForeignHostsAndWrites) {
  const std::string port = std::to_string(port_);
  // A browser sends the name it was asked for as the host, even when that name resolves to
  // 127.0.0.1. So the whole value has to match, port included: a name that merely starts with an
  // accepted one is refused, and so is the bare address.
  const std::vector<std::string> foreign = {"attacker.example:" + port,
                                            "attacker.example",
                                            "127.0.0.1:1",
                                            "127.0.0.1",
                                            "",
                                            "localhost.attacker.example:" + port,
                                            "127.0.0.1.nip.io:" + port};
  for (const std::string& host : foreign)
    EXPECT_EQ(request(port_, "/world.json", host).status, 403) << host;
  for (const std::string& host :
       std::vector<std::string>{"localhost:" + port, "127.0.0.1:" + port, "[::1]:" + port})
    EXPECT_EQ(request(port_, "/world.json", host).status, 200) << host;
  // The host is a valid one here, so the 405 is due to the method alone.
  for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS"})
    EXPECT_EQ(request(port_, "/world.json", "127.0.0.1:" + port, method).status, 405) << method;
}

TEST_F(ViewerServer, APortInUseIsRefusedByName) {
  Server second;
  try {
    // The suite's server already listens on this port. If bind() did not throw, FAIL() would end
    // the test there.
    second.bind("127.0.0.1", port_);
    FAIL() << "bound a port in use";
  } catch (const ServeError& e) {
    EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(port_)), std::string::npos)
        << e.what();
  }
  // The command says so before it reads a world (none lies here).
  terravel::testing::TempDir empty;
  const auto run = terravel::testing::run_terravel_with_args(
      empty.path(), {"view", "--port", std::to_string(port_)});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("127.0.0.1:" + std::to_string(port_) + ": cannot listen there"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
}

// A program that did not install the viewer (the Windows build) says so.
// /why/X/Y: explain's replay of the world in the server's folder, kept for the
// square around the cell, so that /cell/X/Y of a cell nearby carries it at once.
TEST(ViewerWhy, ExplainsACellOfTheWorldInItsFolder) {
  terravel::testing::TempDir dir;
  terravel::testing::copy_example_world(dir.path());
  // Deep sea to the west of a meadow: the sea's edge becomes shallow sea.
  std::vector<std::vector<std::uint32_t>> karte(16, std::vector<std::uint32_t>(16, 0x48A038));
  // Columns 0 to 7 become sea and 8 to 15 stay meadow, so x = 7, asked for below, is the last
  // column of sea.
  for (auto& row : karte)
    for (int x = 0; x < 8; ++x) row[static_cast<std::size_t>(x)] = 0x14306E;
  terravel::testing::write_bmp24(dir / "bmp" / "karte.bmp", karte);
  terravel::testing::write_bmp24(
      dir / "bmp" / "mapz.bmp",
      std::vector<std::vector<std::uint32_t>>(16, std::vector<std::uint32_t>(16, 0)));
  const auto run = terravel::testing::run_terravel_with_args(
      dir.path(), {"compile", "--rect", "0", "0", "16", "16"}, "", "3");
  ASSERT_EQ(run.status, 0) << run.err;
  // The server replays the world in its current folder, so the test moves there before it starts
  // one.
  terravel::testing::ScopedCwd cwd(dir.path());

  // The view served is the fixture's small world, not the one just compiled; only the explanations
  // come from the folder.
  SmallView world;
  Server server;
  const int port = server.bind("127.0.0.1", 0);
  std::thread thread([&] { server.run(world.view); });
  const std::string host = "127.0.0.1:" + std::to_string(port);

  // /cell does not work out an explanation by itself: it stays null until a /why request has made
  // one for the square around the cell.
  EXPECT_NE(request(port, "/cell/7/5", host).body.find("\"why\": null"), std::string::npos);
  const Answer why = request(port, "/why/7/5", host);
  EXPECT_EQ(why.status, 200);
  EXPECT_NE(why.headers.find("application/json"), std::string::npos);
  EXPECT_NE(why.body.find("\"root\": \"" + dir.path().generic_string() + "\""), std::string::npos)
      << why.body;
  EXPECT_NE(why.body.find("{\"stage\": \"coast_marking\", \"stage_name\": \"coast marking\", "
                          "\"file\": \"scripts/color_coast.txt\", "
                          "\"line\": 6"),
            std::string::npos)
      << why.body;
  EXPECT_NE(why.body.find("\"notes\": []"), std::string::npos) << why.body;
  // A cell nearby: kept, so /cell carries its explanation.
  const Answer cell = request(port, "/cell/3/4", host);
  EXPECT_NE(cell.body.find("\"why\": {\"root\""), std::string::npos) << cell.body;
  EXPECT_NE(cell.body.find("\"x\": 3, \"y\": 4"), std::string::npos);
  // Compiled again: what was kept is let go.
  ASSERT_EQ(terravel::testing::run_terravel_with_args(
                dir.path(), {"compile", "--rect", "0", "0", "16", "16", "--seed", "9"})
                .status,
            0);
  // /cell has to be asked before /why here, because /why would replay the world and fill what is
  // kept again. The "seed 9" in its answer then shows that the replay follows the latest compile.
  EXPECT_NE(request(port, "/cell/3/4", host).body.find("\"why\": null"), std::string::npos);
  EXPECT_NE(request(port, "/why/3/4", host).body.find("seed 9"), std::string::npos);
  EXPECT_EQ(request(port, "/why/6144/0", host).status, 404);
  // The cell is on the map, so the 403 comes from the host: /why checks it as the other targets
  // do.
  EXPECT_EQ(request(port, "/why/1/1", "example.com").status, 403);
  // The thread holds references to the local server and world, so it must have ended before they
  // go out of scope.
  server.stop();
  thread.join();
}

TEST(ViewerCommand, IsNotAvailableWithoutTheViewer) {
  std::vector<std::string> words = {"terravel", "view", "--port", "0"};
  std::vector<char*> argv;
  // The pointers lead into the strings of words, which must therefore stay unchanged until the
  // command returns.
  for (std::string& w : words) argv.push_back(w.data());
  ::testing::internal::CaptureStderr();
  // Called in this process rather than through run_terravel_with_args, as the test program itself
  // is the one without a viewer; its error output is captured for the same reason.
  const int status = cli::run_command_line(static_cast<int>(argv.size()), argv.data());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 2);
  EXPECT_EQ(err, "terravel: error: view is not available in this build (it has no viewer)\n");
}

}  // namespace
}  // namespace terravel::viewer
