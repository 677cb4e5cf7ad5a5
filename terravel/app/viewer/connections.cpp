#include "app/viewer/connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace terravel::viewer {

namespace {

using Clock = std::chrono::steady_clock;

// A refused connection is closed this long after its answer (or at once
// when the client closes its end): long enough for the answer to arrive
// before the close resets what the client still sends.
constexpr auto kLinger = std::chrono::seconds(1);
// What a refused connection may still send, read and dropped, before the
// loop stops reading it: a client that floods then waits for the close.
constexpr std::size_t kDropped = 1024 * 1024;
// The bytes read from one connection per turn of the loop, so that one
// fast sender cannot keep the others waiting.
constexpr std::size_t kReadTurn = 64 * 1024;

struct Connection {
  enum class Phase {
    idle,     // between requests: nothing of the next one yet
    head,     // a head under way, bounded by head_deadline
    closing,  // refused: the answer sent, what comes is dropped
  };
  explicit Connection(int socket, const HeadLimits& limits) : fd(socket), scanner(limits) {}
  ~Connection() {
    if (fd < 0) return;
    if (reset) {
      // What the kernel still holds for the client is dropped with it.
      const linger now{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    ::close(fd);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd;
  std::string buffer;
  HeadScanner scanner;
  Phase phase = Phase::idle;
  Clock::time_point deadline;
  std::size_t served = 0;
  std::size_t dropped = 0;   // closing: the bytes read since
  bool close_after = false;  // the request announced a body, which is never read
  bool keep = false;         // back from a request thread: may carry another
  bool reset = false;        // an answer could not be written: reset, not closed
};

int milliseconds_until(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

void address_of(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  auto* a = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? ::getpeername(fd, a, &size) : ::getsockname(fd, a, &size)) != 0) return;
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

// One request as the library reads it: the head the loop gathered (and
// nothing more: no body is read); the answer written to the socket, each
// write whole within its deadline.
class RequestStream : public httplib::Stream {
 public:
  RequestStream(Connection& c, std::chrono::milliseconds write) : c_(c), write_(write) {}

  bool is_readable() const override { return taken_ < c_.buffer.size(); }
  bool is_writable() const override {
    pollfd p{c_.fd, POLLOUT, 0};
    return ::poll(&p, 1, static_cast<int>(write_.count())) > 0 &&
           (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
  }
  ssize_t read(char* ptr, size_t size) override {
    const std::size_t n = std::min(size, c_.buffer.size() - taken_);
    std::memcpy(ptr, c_.buffer.data() + taken_, n);
    taken_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (failed_) return -1;
    const auto deadline = Clock::now() + write_;
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::send(c_.fd, ptr + done, size - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{c_.fd, POLLOUT, 0};
        if (::poll(&p, 1, milliseconds_until(deadline)) <= 0) return fail();
      } else {
        return fail();
      }
    }
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address_of(c_.fd, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address_of(c_.fd, false, ip, port);
  }
  socket_t socket() const override { return c_.fd; }

  std::size_t taken() const { return taken_; }
  // Whether a write failed: the library does not always say so (a body
  // written short still counts as answered), so the connection ends here.
  bool failed() const { return failed_; }

 private:
  ssize_t fail() {
    failed_ = true;
    return -1;
  }
  Connection& c_;
  const std::chrono::milliseconds write_;
  std::size_t taken_ = 0;
  bool failed_ = false;
};

std::string refusal(const char* status, const std::string& text) {
  const std::string body = text + "\n";
  return std::string("HTTP/1.1 ") + status +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

struct Connections::State {
  State(ConnectionLimits l, AnswerRequest a) : limits(l), answer(std::move(a)) {}

  const ConnectionLimits limits;
  const AnswerRequest answer;
  int listener = -1;
  int wake[2] = {-1, -1};
  std::atomic<bool> stopping{false};

  // Between the loop and the request threads.
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::unique_ptr<Connection>> waiting;    // a whole head each
  std::vector<std::unique_ptr<Connection>> returned;  // answered
  bool threads_end = false;

  // The loop's own.
  std::vector<std::unique_ptr<Connection>> held;
  std::size_t busy = 0;  // with the request threads

  void notify_loop() const {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(wake[1], &byte, 1);
  }
  void serve_requests();
  void loop();
  bool accept_all();
  void read_from(std::unique_ptr<Connection>& c);
  void look_at_head(std::unique_ptr<Connection>& c);
  void refuse(Connection& c, const char* status, const std::string& text) const;
  void take_back();
  void expire();
  bool evict_one();
};

void Connections::State::serve_requests() {
  for (;;) {
    std::unique_ptr<Connection> c;
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return threads_end || !waiting.empty(); });
      if (waiting.empty()) return;
      c = std::move(waiting.front());
      waiting.pop_front();
    }
    const bool last = ++c->served >= limits.requests || c->close_after || stopping;
    RequestStream stream(*c, limits.write);
    bool closed = false;
    bool keep = false;
    try {
      keep = answer(stream, last, closed) && !closed && !last && !stream.failed();
    } catch (...) {
      keep = false;
    }
    c->buffer.erase(0, stream.taken());
    c->keep = keep;
    c->reset = stream.failed();
    {
      std::lock_guard lock(mutex);
      returned.push_back(std::move(c));
    }
    notify_loop();
  }
}

void Connections::State::refuse(Connection& c, const char* status, const std::string& text) const {
  const std::string reply = refusal(status, text);
  // Best effort: the socket's buffer takes an answer this small.
  [[maybe_unused]] const ssize_t n = ::send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  ::shutdown(c.fd, SHUT_WR);
  std::string().swap(c.buffer);
  c.phase = Connection::Phase::closing;
  c.deadline = Clock::now() + kLinger;
}

void Connections::State::look_at_head(std::unique_ptr<Connection>& c) {
  switch (c->scanner.scan(c->buffer)) {
    case HeadVerdict::incomplete:
      return;
    case HeadVerdict::too_large:
      return refuse(*c, "431 Request Header Fields Too Large",
                    "the request's head is too long: " + std::to_string(limits.head.bytes / 1024) +
                        " KiB at most");
    case HeadVerdict::too_many_lines:
      return refuse(*c, "431 Request Header Fields Too Large",
                    "the request has too many header lines: " + std::to_string(limits.head.lines) +
                        " at most");
    case HeadVerdict::complete:
      break;
  }
  c->close_after = c->scanner.has_body();
  c->scanner = HeadScanner(limits.head);
  ++busy;
  {
    std::lock_guard lock(mutex);
    waiting.push_back(std::move(c));
  }
  ready.notify_one();
}

void Connections::State::read_from(std::unique_ptr<Connection>& c) {
  char chunk[16384];
  std::size_t turn = 0;
  while (turn < kReadTurn) {
    const ssize_t n = ::recv(c->fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      c.reset();
      return;
    }
    turn += static_cast<std::size_t>(n);
    if (c->phase == Connection::Phase::closing) {
      c->dropped += static_cast<std::size_t>(n);
      if (c->dropped >= kDropped) break;
      continue;
    }
    if (c->phase == Connection::Phase::idle) {
      c->phase = Connection::Phase::head;
      c->deadline = Clock::now() + limits.head_deadline;
    }
    c->buffer.append(chunk, static_cast<std::size_t>(n));
    // Never more than the bound of a head (and one chunk) held.
    if (c->buffer.size() >= limits.head.bytes) break;
  }
  if (c->phase == Connection::Phase::head) look_at_head(c);
}

void Connections::State::take_back() {
  std::vector<std::unique_ptr<Connection>> back;
  {
    std::lock_guard lock(mutex);
    back.swap(returned);
  }
  for (auto& c : back) {
    --busy;
    if (!c->keep || stopping) continue;
    if (c->buffer.capacity() > limits.head.bytes) c->buffer.shrink_to_fit();
    if (c->buffer.empty()) {
      c->phase = Connection::Phase::idle;
      c->deadline = Clock::now() + limits.idle;
    } else {
      // The next request came with the last one.
      c->phase = Connection::Phase::head;
      c->deadline = Clock::now() + limits.head_deadline;
      look_at_head(c);
      if (!c) continue;
    }
    held.push_back(std::move(c));
  }
}

void Connections::State::expire() {
  const auto now = Clock::now();
  for (auto& c : held) {
    if (!c || c->deadline > now) continue;
    if (c->phase == Connection::Phase::head)
      refuse(*c, "408 Request Timeout", "the request's head did not arrive in time");
    else
      c.reset();
  }
}

// Makes room for a new connection: the one refused, else the one quiet for
// longest, else the head begun longest ago.
bool Connections::State::evict_one() {
  auto rank = [](const Connection& c) {
    return c.phase == Connection::Phase::closing ? 0 : c.phase == Connection::Phase::idle ? 1 : 2;
  };
  std::unique_ptr<Connection>* pick = nullptr;
  for (auto& c : held) {
    if (!c) continue;
    if (!pick || rank(*c) < rank(**pick) ||
        (rank(*c) == rank(**pick) && c->deadline < (*pick)->deadline))
      pick = &c;
  }
  if (!pick) return false;
  pick->reset();
  return true;
}

// Accepts what waits; false when out of descriptors with none to free.
bool Connections::State::accept_all() {
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EMFILE && errno != ENFILE) return true;
      // Out of descriptors: the one quiet for longest goes.
      if (evict_one()) continue;
      return false;
    }
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    auto c = std::make_unique<Connection>(fd, limits.head);
    const auto open = [&] {
      return static_cast<std::size_t>(std::count_if(held.begin(), held.end(),
                                                    [](const auto& h) { return h != nullptr; })) +
             busy;
    };
    if (open() >= limits.connections && !evict_one()) continue;  // all at work: c closes
    c->deadline = Clock::now() + limits.idle;
    held.push_back(std::move(c));
  }
}

void Connections::State::loop() {
  std::vector<pollfd> polled;
  bool out_of_descriptors = false;
  while (!stopping) {
    take_back();
    std::erase_if(held, [](const auto& c) { return c == nullptr; });
    polled.clear();
    polled.push_back({wake[0], POLLIN, 0});
    polled.push_back({listener, static_cast<short>(out_of_descriptors ? 0 : POLLIN), 0});
    Clock::time_point next = Clock::time_point::max();
    for (const auto& c : held) {
      const bool reading = c->phase != Connection::Phase::closing || c->dropped < kDropped;
      polled.push_back({c->fd, static_cast<short>(reading ? POLLIN : 0), 0});
      next = std::min(next, c->deadline);
    }
    int timeout = next == Clock::time_point::max() ? -1 : milliseconds_until(next) + 1;
    if (out_of_descriptors) timeout = timeout < 0 ? 10 : std::min(timeout, 10);
    const int ready_count = ::poll(polled.data(), polled.size(), timeout);
    if (ready_count < 0 && errno != EINTR) break;
    if (polled[0].revents & POLLIN) {
      char drain[256];
      while (::read(wake[0], drain, sizeof drain) > 0) {
      }
    }
    out_of_descriptors = false;
    // The connections first: those accepted now are looked at next turn.
    for (std::size_t i = 2; i < polled.size(); ++i) {
      std::unique_ptr<Connection>& c = held[i - 2];
      if (!c || polled[i].revents == 0) continue;
      if (polled[i].events == 0)
        c.reset();  // gone, or in error
      else
        read_from(c);
    }
    if (polled[1].revents & POLLIN) out_of_descriptors = !accept_all();
    expire();
  }
}

Connections::Connections(ConnectionLimits limits, AnswerRequest answer)
    : state_(std::make_unique<State>(limits, std::move(answer))) {
  if (::pipe2(state_->wake, O_NONBLOCK | O_CLOEXEC) != 0) state_->wake[0] = state_->wake[1] = -1;
}

Connections::~Connections() {
  stop();
  for (int fd : {state_->listener, state_->wake[0], state_->wake[1]})
    if (fd >= 0) ::close(fd);
}

int Connections::bind(const std::string& address, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (const addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    // Not SO_REUSEPORT: a port another program listens on must stay refused.
    int yes = 1, no = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (a->ai_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) return -1;
  state_->listener = fd;
  std::string ip;
  int bound = -1;
  address_of(fd, false, ip, bound);
  return bound;
}

int Connections::listener() const { return state_->listener; }

void Connections::run() {
  State& s = *state_;
  if (s.listener < 0 || s.wake[0] < 0) return;
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < s.limits.threads; ++i)
    threads.emplace_back([&s] { s.serve_requests(); });
  s.loop();
  s.held.clear();
  {
    std::lock_guard lock(s.mutex);
    s.threads_end = true;
  }
  s.ready.notify_all();
  for (std::thread& t : threads) t.join();
  std::lock_guard lock(s.mutex);
  s.waiting.clear();
  s.returned.clear();
}

void Connections::stop() {
  state_->stopping = true;
  if (state_->wake[1] >= 0) state_->notify_loop();
}

}  // namespace terravel::viewer
