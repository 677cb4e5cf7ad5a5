#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "app/viewer/request_guard.h"

namespace httplib {
class Stream;
}

namespace terravel::viewer {

struct ConnectionLimits {
  HeadLimits head;
  // From the first byte of a request to the end of its head.
  std::chrono::milliseconds head_deadline{10000};
  // A kept-alive connection waiting for its next request.
  std::chrono::milliseconds idle{30000};
  // Each write of an answer, whole (a client that does not read).
  std::chrono::milliseconds write{10000};
  // Connections open at once; past it, the one quiet for longest is closed.
  std::size_t connections = 512;
  // Requests on one connection before it is closed.
  std::size_t requests = 1000;
  std::size_t threads = 8;
};

// Answers the one request whose head the stream holds: true when the
// connection may carry another (the library's process_request). `close`
// asks for the connection to be closed after it; `closed` is set when the
// request asked for that.
using AnswerRequest = std::function<bool(httplib::Stream& stream, bool close, bool& closed)>;

// The server's connections. One thread (run()) accepts them and reads every
// request's head as it comes, without blocking, bounded in size, line count
// and time; only a request whose head is whole goes to one of a fixed number
// of request threads, and a kept-alive connection comes back between its
// requests. A slow or quiet client thus holds a few bytes and a descriptor,
// never a thread. TCP_NODELAY on each: an answer's parts go out at once.
class Connections {
 public:
  Connections(ConnectionLimits limits, AnswerRequest answer);
  ~Connections();
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;

  // Listens on `address` and `port` (0: a free one): the port, or -1.
  int bind(const std::string& address, int port);
  // The listening socket (-1 before bind()).
  int listener() const;
  // Serves until stop(); returns once the request threads are done.
  void run();
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace terravel::viewer
