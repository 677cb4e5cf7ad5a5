// The viewer's server under clients that are slow, greedy or from elsewhere:
// the head of each request bounded and read without a request thread, the
// connections kept alive without delay, and the requests of other sites'
// pages refused.

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "app/viewer/request_guard.h"
#include "app/viewer/server.h"
#include "viewer_fixture.h"

namespace terravel::viewer {
namespace {

using namespace std::chrono_literals;

// --- the checks themselves ---

struct HeadCase {
  const char* what;
  std::string bytes;
  HeadVerdict verdict;
  std::size_t length = 0;  // complete: the head's bytes
  bool has_body = false;
};

TEST(RequestHead, EndsWhereTheLibraryEndsItWithinItsBounds) {
  const HeadLimits limits{.bytes = 96, .lines = 3};
  const std::string get = "GET / HTTP/1.1\r\n";  // 16 bytes
  const std::vector<HeadCase> cases = {
      {"whole", get + "Host: a\r\n\r\n", HeadVerdict::complete, 27},
      {"the next request behind it", get + "Host: a\r\n\r\n" + get, HeadVerdict::complete, 27},
      {"the blank line to come", get + "Host: a\r\n", HeadVerdict::incomplete},
      {"half a line end", get + "Host: a\r\n\r", HeadVerdict::incomplete},
      // A line in LF alone is skipped, as the library skips it: not an end.
      {"LF line skipped", get + "X: a\n\n\r\n", HeadVerdict::complete, 24},
      {"no header at all", get + "\r\n", HeadVerdict::complete, 18},
      {"three lines", get + "A: 1\r\nB: 2\r\nC: 3\r\n\r\n", HeadVerdict::complete, 36},
      {"four lines", get + "A: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n", HeadVerdict::too_many_lines},
      {"skipped lines count", get + "\n\n\n\n\r\n", HeadVerdict::too_many_lines},
      {"96 bytes, whole", get + "X: " + std::string(73, 'a') + "\r\n\r\n", HeadVerdict::complete,
       96},
      {"97 bytes", get + "X: " + std::string(74, 'a') + "\r\n\r\n", HeadVerdict::too_large},
      {"one endless line", std::string(500, 'G'), HeadVerdict::too_large},
      {"a body", get + "Content-Length: 3\r\n\r\nabc", HeadVerdict::complete, 37, true},
      {"an empty body", get + "content-length:  0 \r\n\r\n", HeadVerdict::complete, 39, false},
      {"a chunked body", get + "Transfer-Encoding: chunked\r\n\r\n", HeadVerdict::complete, 46,
       true},
      // Not a header line (no CR): the library does not read it either.
      {"a length that is no line", get + "Content-Length: 3\n\r\n", HeadVerdict::complete, 36,
       false},
  };
  for (const HeadCase& c : cases) {
    // The same verdict whole and fed a byte at a time, as a slow client sends it.
    HeadScanner whole(limits), trickled(limits);
    HeadVerdict fed = HeadVerdict::incomplete;
    for (std::size_t n = 1; n <= c.bytes.size() && fed == HeadVerdict::incomplete; ++n)
      fed = trickled.scan(std::string_view(c.bytes).substr(0, n));
    for (HeadScanner* s : {&whole, &trickled}) {
      const HeadVerdict v = s == &whole ? whole.scan(c.bytes) : fed;
      EXPECT_EQ(v, c.verdict) << c.what;
      if (v != HeadVerdict::complete) continue;
      EXPECT_EQ(s->length(), c.length) << c.what;
      EXPECT_EQ(s->has_body(), c.has_body) << c.what;
    }
  }
}

TEST(RequestAsker, OnlyThePageOwnRequestsAndLinksToThePage) {
  const std::string host = "127.0.0.1:7411";
  struct Case {
    Asker asker;
    bool page_file, refused;
  };
  const std::vector<Case> cases = {
      {{}, false, false},                                               // curl, a script
      {{"same-origin", "cors", "empty", "", host}, false, false},       // the page's fetch
      {{"same-origin", "no-cors", "image", "", host}, false, false},    // its tiles
      {{"none", "navigate", "document", "", host}, false, false},       // typed in, a bookmark
      {{"cross-site", "no-cors", "image", "", host}, false, true},      // another site's <img>
      {{"same-site", "no-cors", "image", "", host}, false, true},       // another port here
      {{"cross-site", "navigate", "document", "", host}, true, false},  // a link to the page
      {{"cross-site", "navigate", "document", "", host}, false, true},  // a link to /why
      {{"cross-site", "navigate", "iframe", "", host}, true, true},     // framed
      {{"", "", "", "http://127.0.0.1:7411", host}, false, false},      // older browsers
      {{"", "", "", "http://attacker.example", host}, false, true},     //
      {{"", "", "", "null", host}, false, true},                        // a sandboxed page
      {{"", "", "", "http://127.0.0.1:7412", host}, false, true},       //
      {{"same-origin", "", "", "http://attacker.example", host}, false, false},  // Sec-Fetch first
  };
  for (const Case& c : cases)
    EXPECT_EQ(from_elsewhere(c.asker, c.page_file), c.refused)
        << c.asker.fetch_site << " " << c.asker.fetch_dest << " " << c.asker.origin;
}

TEST(RequestPath, NumbersHaveOneSpelling) {
  for (const char* path : {"/tiles/world/0/0/0.png", "/tiles/world/-5/10/203.png", "/cell/0/4095",
                           "/leaflet/images/layers-2x.png", "/", "/why/100/7", "/index.html"})
    EXPECT_TRUE(numbers_canonical(path)) << path;
  for (const char* path :
       {"/tiles/world/00/0/0.png", "/tiles/world/-0/0/0.png", "/tiles/world/-05/0/0.png",
        "/tiles/world/0/01/0.png", "/tiles/world/0/0/000.png", "/cell/012/34", "/why/5/05"})
    EXPECT_FALSE(numbers_canonical(path)) << path;
}

// --- the server ---

// A client's connection, taken literally.
class Client {
 public:
  // `receive_buffer`: the socket's receive buffer, in bytes (0: the system's).
  explicit Client(int port, int receive_buffer = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (receive_buffer > 0)
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool send(const std::string& text) {
    return connected_ &&
           ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // The status of the next answer (its body taken too), 0 when none came in `wait`.
  int answer(std::chrono::milliseconds wait = 5s) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const std::size_t end = got_.find("\r\n\r\n");
      if (end != std::string::npos) {
        const std::size_t length_at = got_.find("Content-Length: ");
        const std::size_t body =
            length_at < end ? std::stoul(got_.substr(length_at + 16)) : std::size_t{0};
        if (got_.size() >= end + 4 + body) {
          last_head_ = got_.substr(0, end);
          const int status = std::stoi(got_.substr(9, 3));
          got_.erase(0, end + 4 + body);
          return status;
        }
      }
      if (!read_some(until)) return 0;
    }
  }
  // Whether the server closed the connection within `wait`, what came before dropped.
  bool closed(std::chrono::milliseconds wait = 5s) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (read_some(until)) got_.clear();
    return eof_;
  }
  // Whether the server ended the connection within `wait`, nothing read of what it sent.
  bool ended_unread(std::chrono::milliseconds wait) const {
    pollfd p{fd_, POLLRDHUP, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0 &&
           (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }
  const std::string& last_head() const { return last_head_; }
  int fd() const { return fd_; }

 private:
  bool read_some(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (eof_ || left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
      return false;
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    got_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  int fd_;
  bool connected_ = false;
  bool eof_ = false;
  std::string got_, last_head_;
};

class Guarded : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { world_ = new testing::SmallView; }
  static void TearDownTestSuite() { delete world_; }
  void start(ServeOptions options = {}) {
    server_ = std::make_unique<Server>(options);
    port_ = server_->bind("127.0.0.1", 0);
    thread_ = std::thread([this] { server_->run(world_->view); });
  }
  void TearDown() override {
    if (!server_) return;
    server_->stop();
    thread_.join();
  }
  std::string get(const std::string& target, const std::string& more = "") const {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" +
           more + "\r\n";
  }

  static testing::SmallView* world_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  int port_ = 0;
};
testing::SmallView* Guarded::world_ = nullptr;

TEST_F(Guarded, AHeadPastItsBoundsIsRefusedAndTheConnectionClosed) {
  start();
  std::string many, long_lines;
  for (int i = 0; i < 150; ++i) many += "X-" + std::to_string(i) + ": b\r\n";
  // Each line under the library's 8 KiB, together past the bound.
  for (int i = 0; i < 20; ++i)
    long_lines += "X-" + std::to_string(i) + ": " + std::string(7000, 'b') + "\r\n";
  for (const std::string& headers : {many, long_lines}) {
    Client c(port_);
    ASSERT_TRUE(c.send(get("/world.json", headers)));
    EXPECT_EQ(c.answer(), 431) << headers.size();
    EXPECT_TRUE(c.closed());
  }
  // The bound is that of a head: many lines of an ordinary size are served.
  std::string ordinary;
  for (int i = 0; i < 60; ++i)
    ordinary += "X-" + std::to_string(i) + ": " + std::string(200, 'c') + "\r\n";
  Client c(port_);
  ASSERT_TRUE(c.send(get("/world.json", ordinary)));
  EXPECT_EQ(c.answer(), 200);
}

TEST_F(Guarded, SlowAndQuietClientsHoldNoRequestThread) {
  ServeOptions options;
  options.connections.threads = 2;
  options.connections.head_deadline = 1500ms;
  options.connections.idle = 2500ms;
  start(options);
  // Five times as many as there are threads: some trickle a head, some say nothing.
  std::vector<std::unique_ptr<Client>> slow, quiet;
  for (int i = 0; i < 10; ++i) {
    slow.push_back(std::make_unique<Client>(port_));
    ASSERT_TRUE(
        slow.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n"));
    quiet.push_back(std::make_unique<Client>(port_));
  }
  for (auto& s : slow) ASSERT_TRUE(s->send("X-a: b\r\n"));
  Client normal(port_);
  ASSERT_TRUE(normal.send(get("/world.json")));
  EXPECT_EQ(normal.answer(), 200);
  // A head that does not arrive in time is answered so and closed.
  for (auto& s : slow) {
    EXPECT_EQ(s->answer(), 408);
    EXPECT_TRUE(s->closed());
  }
  // A connection that says nothing is closed after a quiet while, without an answer.
  for (auto& q : quiet) EXPECT_TRUE(q->closed());
  EXPECT_EQ(quiet.front()->answer(0ms), 0);
}

TEST_F(Guarded, NeitherManyConnectionsNorAClientThatDoesNotReadStopTheOthers) {
  ServeOptions options;
  options.connections.threads = 1;
  options.connections.connections = 4;
  options.connections.write = 500ms;
  start(options);
  // Past the bound of connections, the one quiet for longest makes room.
  std::vector<std::unique_ptr<Client>> quiet;
  for (int i = 0; i < 4; ++i) quiet.push_back(std::make_unique<Client>(port_));
  Client fifth(port_);
  ASSERT_TRUE(fifth.send(get("/world.json")));
  EXPECT_EQ(fifth.answer(), 200);
  EXPECT_TRUE(quiet.front()->closed());
  // A client that asks for the largest file many times and reads none of it:
  // the one thread writing to it gives up after its write deadline, and the
  // others are answered.
  Client greedy(port_, 4096);
  std::string many;
  for (int i = 0; i < 200; ++i) many += get("/leaflet/leaflet.js");
  ASSERT_TRUE(greedy.send(many));
  Client other(port_);
  ASSERT_TRUE(other.send(get("/world.json")));
  EXPECT_EQ(other.answer(10s), 200);
  EXPECT_TRUE(greedy.ended_unread(10s));
}

// Whether the server's end of the client's connection has TCP_NODELAY: the
// server runs in this process, its socket is one of ours.
bool server_side_nodelay(const Client& client) {
  sockaddr_storage mine{};
  socklen_t size = sizeof mine;
  ::getsockname(client.fd(), reinterpret_cast<sockaddr*>(&mine), &size);
  DIR* fds = ::opendir("/proc/self/fd");
  bool found = false, nodelay = false;
  while (const dirent* e = fds ? ::readdir(fds) : nullptr) {
    const int fd = std::atoi(e->d_name);
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof peer;
    if (fd == client.fd() ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
        peer_size != size || std::memcmp(&peer, &mine, size) != 0)
      continue;
    int on = 0;
    socklen_t on_size = sizeof on;
    found = ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &on_size) == 0;
    nodelay = on != 0;
  }
  if (fds) ::closedir(fds);
  EXPECT_TRUE(found) << "the server's end of the connection";
  return nodelay;
}

TEST_F(Guarded, KeptAliveConnectionsAnswerAtOnceAndInOrder) {
  start();
  Client c(port_);
  ASSERT_TRUE(c.send(get("/world.json")));
  EXPECT_EQ(c.answer(), 200);
  EXPECT_NE(c.last_head().find("Keep-Alive: timeout="), std::string::npos) << c.last_head();
  // Without it, each answer after the first waits for the client's delayed ACK.
  EXPECT_TRUE(server_side_nodelay(c));
  // Requests sent together are answered in their order on the one connection.
  ASSERT_TRUE(c.send(get("/tiles/world/0/0/0.png") + get("/nothing") + get("/world.json")));
  for (int status : {200, 404, 200}) EXPECT_EQ(c.answer(), status);
  // A body is never read: the connection ends after the answer, so that it
  // is not taken for the next request.
  ASSERT_TRUE(c.send(get("/world.json", "Content-Length: 14\r\n") + get("/x").substr(0, 14)));
  EXPECT_EQ(c.answer(), 200);
  EXPECT_NE(c.last_head().find("Connection: close"), std::string::npos) << c.last_head();
  EXPECT_TRUE(c.closed());
}

TEST_F(Guarded, OtherSitesPagesAreRefusedAndCannotFrameThePage) {
  start();
  const std::string own = "http://127.0.0.1:" + std::to_string(port_);
  struct Case {
    const char* target;
    std::string headers;
    int status;
  };
  const std::vector<Case> cases = {
      {"/world.json", "", 200},
      {"/world.json", "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: cors\r\n", 200},
      {"/tiles/world/0/0/0.png", "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Dest: image\r\n", 403},
      {"/cell/5/5", "Sec-Fetch-Site: same-site\r\n", 403},
      {"/world.json", "Origin: http://attacker.example\r\n", 403},
      {"/world.json", "Origin: " + own + "\r\n", 200},
      {"/",
       "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n",
       200},
      {"/why/5/5",
       "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n",
       403},
      // One spelling of each tile: another would be rendered and cached anew.
      {"/tiles/world/0/00/0.png", "", 404},
      {"/tiles/world/-0/0/0.png", "", 404},
      {"/cell/05/5", "", 404},
  };
  for (const Case& c : cases) {
    Client client(port_);
    ASSERT_TRUE(client.send(get(c.target, c.headers + "Connection: close\r\n")));
    EXPECT_EQ(client.answer(), c.status) << c.target << "\n" << c.headers;
    EXPECT_NE(client.last_head().find("frame-ancestors 'none'"), std::string::npos) << c.target;
    EXPECT_NE(client.last_head().find("X-Frame-Options: DENY"), std::string::npos) << c.target;
  }
}

}  // namespace
}  // namespace terravel::viewer
