#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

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

// The page's server: its own assets (built into the program), the tiles of
// the layers, the cell information and check's findings. Read-only (GET and
// HEAD only), nothing a request names ever reaches the file system, request
// sizes and the tiles rendered at once are bounded, and the rendered tiles are
// kept in a bounded cache.
class Server {
 public:
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds `address` and `port` (0: a free port); returns the port. Throws
  // ServeError when the port is in use or the address cannot be bound.
  int bind(const std::string& address, int port);
  // Serves `view` until stop().
  void run(std::shared_ptr<const ViewWorld> view);
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace terravel::viewer
