#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/viewer/connections.h"
#include "app/viewer/view_world.h"

namespace terravel::viewer {

// A port that cannot be had, or an address that cannot be bound. The message
// names ADDRESS:PORT.
class ServeError : public std::runtime_error {
 public:
  explicit ServeError(const std::string& what) : std::runtime_error(what) {}
};

// Whether a request's Host header names this server: "localhost" or an IP
// address written as one (never a name a DNS server answers for), and the
// server's port (which a browser leaves out only for port 80).
bool host_allowed(std::string_view host, int port);

// The pages that may follow /events at once; the rest are refused (503).
inline constexpr int kEventStreams = 6;
// The requests answered at once, beside the event streams.
inline constexpr std::size_t kRequestThreads = 8;

struct ServeOptions {
  // Tell the pages of each new world on /events (terravel view --watch).
  bool live = false;
  // How long an event stream may stay quiet: then a comment line is sent, so
  // that a page that went away is noticed and its place freed.
  std::chrono::milliseconds heartbeat{15000};
  // The bounds of each connection and of the heads of its requests. The
  // event streams wait in threads of their own, beside those of the requests.
  ConnectionLimits connections = [] {
    ConnectionLimits limits;
    limits.threads = kRequestThreads + std::size_t{kEventStreams};
    return limits;
  }();
};

// The page's server: its own assets (built into the program), the tiles of
// the layers, the cell information and check's findings, and when live the
// stream of rebuilds. Read-only (GET and HEAD only), nothing a request names
// ever reaches the file system, request sizes, the tiles rendered at once and
// the event streams are bounded, and the rendered tiles are kept in a bounded
// cache. Only this server's own page may make a browser ask for anything
// but the page itself, and no page may frame it.
class Server {
 public:
  explicit Server(ServeOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds `address` and `port` (0: a free port); returns the port. Throws
  // ServeError when the port is in use or the address cannot be bound.
  int bind(const std::string& address, int port);
  // Serves `view` (unless update() gave a world already) until stop().
  void run(std::shared_ptr<const ViewWorld> view);
  // Serves `view` from now on; requests under way finish with the world they
  // began with. The cached tiles that show a cell of `changed` are dropped,
  // the world's version goes up by one and the event streams tell of the
  // change. Returns the new version.
  std::uint64_t update(std::shared_ptr<const ViewWorld> view, const std::vector<Rect>& changed);
  // A rebuild could not write the world (`message` says why, as standard
  // error said it): the pages show it until the next update(), or until
  // this is called with nothing (a rebuild found the world as it is). Each
  // change is an event "failure" on the streams.
  void report_failure(const std::optional<std::string>& message);
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace terravel::viewer
