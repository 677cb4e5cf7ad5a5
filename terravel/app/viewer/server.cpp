#include "app/viewer/server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <semaphore>
#include <unordered_map>

#include "app/viewer/assets.h"
#include "app/viewer/png.h"
#include "app/viewer/render.h"
#include "app/viewer/request_guard.h"
#include "app/viewer/view_json.h"
#include "app/viewer/why.h"

namespace terravel::viewer {

namespace {

// The rendered tiles kept, by the bytes of their PNGs; the oldest used go first.
constexpr std::size_t kCacheBytes = std::size_t{96} << 20;
// Tiles rendered at once; the other requests wait for a turn.
constexpr std::ptrdiff_t kRenderSlots = 2;
constexpr auto kRenderWait = std::chrono::seconds(20);

// Rendered tiles by their request path. Each belongs to a version of the
// world: a tile rendered from a world that was replaced meanwhile is not
// kept, and update() drops the tiles that its changes reach.
class TileCache {
 public:
  std::shared_ptr<const std::string> find(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->png;
  }
  void store(const std::string& key, const TileKey& tile, std::shared_ptr<const std::string> png,
             std::uint64_t version) {
    std::lock_guard lock(mutex_);
    if (version != version_ || index_.contains(key)) return;
    bytes_ += png->size();
    order_.push_front({key, tile, std::move(png)});
    index_[key] = order_.begin();
    while (bytes_ > kCacheBytes && order_.size() > 1) erase(std::prev(order_.end()));
  }
  // The world is at `version` now; the tiles in `ranges` are out of date.
  void drop(const std::vector<TileRange>& ranges, std::uint64_t version) {
    std::lock_guard lock(mutex_);
    version_ = version;
    for (auto it = order_.begin(); it != order_.end();) {
      const TileKey& tile = it->tile;
      const bool stale = std::any_of(ranges.begin(), ranges.end(),
                                     [&](const TileRange& r) { return r.contains(tile); });
      it = stale ? erase(it) : std::next(it);
    }
  }

 private:
  struct Entry {
    std::string key;
    TileKey tile;
    std::shared_ptr<const std::string> png;
  };
  std::list<Entry>::iterator erase(std::list<Entry>::iterator it) {
    bytes_ -= it->png->size();
    index_.erase(it->key);
    return order_.erase(it);
  }
  std::mutex mutex_;
  std::list<Entry> order_;
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::size_t bytes_ = 0;
  std::uint64_t version_ = 0;
};

// The pages that follow the rebuilds on /events. Each stream is one request
// thread that waits here between its writes; it holds no render slot. Every
// event has its number (the stream's id); the world's version and the fault
// of the last rebuild that failed, if one failed since the world was read,
// are told to each new stream.
class EventStreams {
 public:
  explicit EventStreams(std::chrono::milliseconds heartbeat) : heartbeat_(heartbeat) {}

  // A place for one more stream; false when all are taken.
  bool join() {
    std::lock_guard lock(mutex_);
    if (streams_ >= kEventStreams) return false;
    ++streams_;
    return true;
  }
  void leave() {
    std::lock_guard lock(mutex_);
    --streams_;
  }
  // `failure`: the JSON of the fault shown from now on ("null": none).
  void publish(std::string name, std::string data, std::uint64_t version, std::string failure) {
    {
      std::lock_guard lock(mutex_);
      version_ = version;
      failure_ = std::move(failure);
      recent_.push_back({++sequence_, std::move(name), std::move(data)});
      if (recent_.size() > kKept) recent_.pop_front();
    }
    changed_.notify_all();
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
  }
  // One turn of a stream that has had the events up to `seen` (none yet:
  // the greeting with the version of now): the events since, or a heartbeat
  // after a quiet while. False when the page is gone.
  bool pump(std::optional<std::uint64_t>& seen, httplib::DataSink& sink) {
    std::string text;
    {
      std::unique_lock lock(mutex_);
      if (seen) {
        changed_.wait_for(lock, heartbeat_, [&] { return stopping_ || sequence_ != *seen; });
        // Ended as cut off: the connection closes and its thread is free at once.
        if (stopping_) return false;
      }
      if (seen && sequence_ == *seen) {
        text = ": still here\n\n";
      } else if (seen && !recent_.empty() && recent_.front().number <= *seen + 1) {
        for (const Event& e : recent_)
          if (e.number > *seen)
            text += "event: " + e.name + "\nid: " + std::to_string(e.number) + "\ndata: " + e.data +
                    "\n\n";
      } else {
        // A new stream, or one that fell behind the events kept: the version
        // alone, and the page refreshes what it shows.
        text = "retry: 2000\nevent: hello\ndata: {\"version\": " + std::to_string(version_) +
               ", \"failure\": " + failure_ + "}\n\n";
      }
      seen = sequence_;
    }
    return sink.write(text.data(), text.size());
  }

 private:
  static constexpr std::size_t kKept = 16;
  struct Event {
    std::uint64_t number;
    std::string name;
    std::string data;
  };
  const std::chrono::milliseconds heartbeat_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Event> recent_;
  std::uint64_t sequence_ = 0;
  std::uint64_t version_ = 0;
  std::string failure_ = "null";
  int streams_ = 0;
  bool stopping_ = false;
};

bool is_ip_literal(const std::string& host) {
  unsigned char address[16];
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    return ::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), address) == 1;
  return ::inet_pton(AF_INET, host.c_str(), address) == 1;
}

void plain(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

int parse_int(const std::string& text) { return std::stoi(text); }

// The library's reading of a request whose head the connection layer
// gathered and checked: the one request, its answer written.
class Http : public httplib::Server {
 public:
  bool answer(httplib::Stream& stream, bool close, bool& closed) {
    return process_request(stream, close, closed, nullptr);
  }
  // The library ends a streamed answer when it has no listening socket: it
  // has one while the connection layer listens.
  void listening(socket_t socket) { svr_sock_ = socket; }
};

}  // namespace

bool host_allowed(std::string_view host, int port) {
  std::string name(host), given;
  const std::size_t colon = name.rfind(':');
  if (colon != std::string::npos && name.find(']', colon) == std::string::npos) {
    given = name.substr(colon + 1);
    name.resize(colon);
  }
  if (given.empty() ? port != 80 : given != std::to_string(port)) return false;
  return name == "localhost" || is_ip_literal(name);
}

struct Server::State {
  explicit State(const ServeOptions& o)
      : options(o),
        events(o.heartbeat),
        connections(o.connections, [this](httplib::Stream& stream, bool close, bool& closed) {
          return http.answer(stream, close, closed);
        }) {}

  // The world served and its version, taken once by each request.
  struct Snapshot {
    std::shared_ptr<const ViewWorld> view;
    std::uint64_t version;
  };
  Snapshot snapshot() {
    std::lock_guard lock(world_mutex);
    return {served, served_version};
  }

  const ServeOptions options;
  std::mutex world_mutex;
  std::shared_ptr<const ViewWorld> served;
  std::uint64_t served_version = 0;
  // The fault of the last rebuild, as JSON, until a world is read again.
  std::string failure = "null";
  Http http;
  TileCache cache;
  EventStreams events;
  std::counting_semaphore<kRenderSlots> slots{kRenderSlots};
  WhyService why;
  Connections connections;
  int port = 0;

  void serve_tile(const httplib::Request& req, httplib::Response& res);
  void serve_mark(const httplib::Request& req, httplib::Response& res);
  void send_tile(const httplib::Request& req, httplib::Response& res, const TileKey& key,
                 std::uint64_t at, const std::function<Pixels()>& render);
  void serve_cell(const httplib::Request& req, httplib::Response& res);
  void serve_why(const httplib::Request& req, httplib::Response& res);
  void serve_events(httplib::Response& res);
  void routes();
};

void Server::State::serve_tile(const httplib::Request& req, httplib::Response& res) {
  const auto [view, at] = snapshot();
  const std::optional<Layer> layer = layer_named(req.matches[1].str());
  TileKey key;
  if (layer)
    key = {*layer, parse_int(req.matches[2]), parse_int(req.matches[3]), parse_int(req.matches[4])};
  const bool later = key.layer == Layer::painted || key.layer == Layer::items ||
                     key.layer == Layer::diff || key.layer == Layer::before;
  const bool empty_layer =
      (key.layer == Layer::painted && !view->has_painted) ||
      (key.layer == Layer::items && !view->has_items) ||
      ((key.layer == Layer::diff || key.layer == Layer::before) && !view->has_diff);
  if (!layer || empty_layer || !tile_exists(key)) return plain(res, 404, "no such tile");
  if (later) view->rest.wait();
  send_tile(req, res, key, at, [&, view = view] { return render_tile(*view, key); });
}

// The legend's highlight of some colours over the World or Painted layer.
void Server::State::serve_mark(const httplib::Request& req, httplib::Response& res) {
  const auto [view, at] = snapshot();
  const TileKey key{req.matches[1].str() == "painted" ? Layer::painted : Layer::world,
                    parse_int(req.matches[3]), parse_int(req.matches[4]),
                    parse_int(req.matches[5])};
  if (!tile_exists(key) || (key.layer == Layer::painted && !view->has_painted))
    return plain(res, 404, "no such tile");
  std::vector<std::uint32_t> colours;
  const std::string list = req.matches[2].str();
  for (std::size_t i = 0; i < list.size(); i += 7)
    colours.push_back(static_cast<std::uint32_t>(std::stoul(list.substr(i, 6), nullptr, 16)));
  if (key.layer == Layer::painted) view->rest.wait();
  send_tile(req, res, key, at, [&, view = view] { return render_highlight(*view, key, colours); });
}

void Server::State::send_tile(const httplib::Request& req, httplib::Response& res,
                              const TileKey& key, std::uint64_t at,
                              const std::function<Pixels()>& render) {
  const std::string cache_key = req.matches[0].str();
  std::shared_ptr<const std::string> png = cache.find(cache_key);
  if (!png) {
    if (!slots.try_acquire_for(kRenderWait)) return plain(res, 503, "too many tiles at once");
    try {
      png = std::make_shared<const std::string>(encode_png(render(), kTileSize, kTileSize));
    } catch (...) {
      slots.release();
      throw;
    }
    slots.release();
    cache.store(cache_key, key, png, at);
  }
  res.set_header("Cache-Control", "no-cache");
  res.set_content(*png, "image/png");
}

void Server::State::serve_cell(const httplib::Request& req, httplib::Response& res) {
  const int x = parse_int(req.matches[1]), y = parse_int(req.matches[2]);
  if (x >= map_width() || y >= map_height()) return plain(res, 404, "no such cell");
  const std::shared_ptr<const ViewWorld> view = snapshot().view;
  view->rest.wait();
  res.set_content(cell_json(*view, x, y, why.kept(x, y)), "application/json");
}

// explain's replay of the cell: one at a time, off the request threads.
void Server::State::serve_why(const httplib::Request& req, httplib::Response& res) {
  const int x = parse_int(req.matches[1]), y = parse_int(req.matches[2]);
  if (x >= map_width() || y >= map_height()) return plain(res, 404, "no such cell");
  // check's findings are collected through the process's diagnostics, which
  // the replay quiets: one after the other.
  snapshot().view->findings.wait();
  const WhyService::Answer answer = why.explain(x, y);
  if (answer.status == WhyService::Status::busy)
    return plain(res, 503, "explaining another part of the world; ask again soon");
  if (answer.status == WhyService::Status::timed_out)
    return plain(res, 503, "still explaining; ask again soon");
  res.set_header("Cache-Control", "no-cache");
  res.set_content(answer.json, "application/json");
}

void Server::State::serve_events(httplib::Response& res) {
  if (!options.live) return plain(res, 404, "not found: the world is not watched (view --watch)");
  if (!events.join()) {
    res.set_header("Retry-After", "30");
    return plain(res, 503, "too many pages follow the rebuilds");
  }
  res.set_header("Cache-Control", "no-cache");
  auto seen = std::make_shared<std::optional<std::uint64_t>>();
  res.set_chunked_content_provider(
      "text/event-stream",
      [this, seen](std::size_t, httplib::DataSink& sink) { return events.pump(*seen, sink); },
      [this](bool) { events.leave(); });
}

void Server::State::routes() {
  http.Get(R"(/tiles/([a-z]{1,12})/(-?\d{1,2})/(\d{1,6})/(\d{1,6})\.png)",
           [this](const httplib::Request& req, httplib::Response& res) { serve_tile(req, res); });
  http.Get(
      R"(/mark/(world|painted)/((?:[0-9A-F]{6},){0,7}[0-9A-F]{6})/(-?\d{1,2})/(\d{1,6})/(\d{1,6})\.png)",
      [this](const httplib::Request& req, httplib::Response& res) { serve_mark(req, res); });
  http.Get(R"(/cell/(\d{1,5})/(\d{1,5}))",
           [this](const httplib::Request& req, httplib::Response& res) { serve_cell(req, res); });
  http.Get(R"(/why/(\d{1,5})/(\d{1,5}))",
           [this](const httplib::Request& req, httplib::Response& res) { serve_why(req, res); });
  http.Get("/world.json", [this](const httplib::Request&, httplib::Response& res) {
    const auto [view, at] = snapshot();
    std::optional<LiveState> live;
    if (options.live) {
      std::lock_guard lock(world_mutex);
      live = LiveState{at, failure};
    }
    res.set_content(world_json(*view, live), "application/json");
  });
  http.Get("/findings.json", [this](const httplib::Request&, httplib::Response& res) {
    const std::shared_ptr<const ViewWorld> view = snapshot().view;
    res.set_content(findings_places_json(view->findings.get(), &view->one_pixel_places),
                    "application/json");
  });
  http.Get("/events",
           [this](const httplib::Request&, httplib::Response& res) { serve_events(res); });
  // Everything else is one of the page's own files, looked up by its exact
  // path among the files built into the program, or nothing.
  http.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
    const Asset* asset = find_asset(req.path);
    if (!asset) return plain(res, 404, "not found");
    res.set_content(asset->data.data(), asset->data.size(), std::string(asset->type).c_str());
  });
}

Server::Server(ServeOptions options) : state_(std::make_unique<State>(options)) {
  State& s = *state_;
  // The connection layer reads each head (bounded, within its deadline) and
  // owns the connections between requests; what the library keeps of them
  // is what its answers say.
  s.http.set_payload_max_length(1024);
  s.http.set_keep_alive_max_count(options.connections.requests);
  s.http.set_keep_alive_timeout(
      std::chrono::duration_cast<std::chrono::seconds>(options.connections.idle).count());
  s.http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (req.method != "GET" && req.method != "HEAD") {
      res.set_header("Allow", "GET, HEAD");
      plain(res, 405, "read-only: GET and HEAD only");
      return httplib::Server::HandlerResponse::Handled;
    }
    const std::string host = req.get_header_value("Host");
    if (!host_allowed(host, state_->port)) {
      plain(res, 403, "this server answers only to its own address");
      return httplib::Server::HandlerResponse::Handled;
    }
    const std::string site = req.get_header_value("Sec-Fetch-Site"),
                      mode = req.get_header_value("Sec-Fetch-Mode"),
                      dest = req.get_header_value("Sec-Fetch-Dest"),
                      origin = req.get_header_value("Origin");
    if (from_elsewhere({site, mode, dest, origin, host}, find_asset(req.path) != nullptr)) {
      plain(res, 403,
            "refused: asked for by another site's page (only the viewer's own page may ask)");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!numbers_canonical(req.path)) {
      plain(res, 404, "not found: numbers in paths are written without leading zeros");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  s.http.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
                   "frame-ancestors 'none'");
    // Never inside another page's frame, nor read by another site's page.
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Cross-Origin-Resource-Policy", "same-origin");
  });
  s.http.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        plain(res, 500, "the server could not answer this");
      });
  s.routes();
}

Server::~Server() { stop(); }

int Server::bind(const std::string& address, int port) {
  State& s = *state_;
  const std::string where =
      (address.find(':') != std::string::npos ? "[" + address + "]" : address);
  const int bound = s.connections.bind(address, port);
  if (bound < 0 && port == 0)
    throw ServeError(where + ": cannot listen there (is it an address of this machine?)");
  if (bound < 0)
    throw ServeError(where + ":" + std::to_string(port) +
                     ": cannot listen there: the port is in use, or the address is not one of "
                     "this machine (try --port 0 for a free port)");
  return s.port = bound;
}

void Server::run(std::shared_ptr<const ViewWorld> view) {
  {
    std::lock_guard lock(state_->world_mutex);
    if (!state_->served) state_->served = std::move(view);
  }
  // A page that goes away while it is answered must not end the process.
  ::signal(SIGPIPE, SIG_IGN);
  state_->http.listening(state_->connections.listener());
  state_->connections.run();
  state_->http.listening(INVALID_SOCKET);
}

std::uint64_t Server::update(std::shared_ptr<const ViewWorld> view,
                             const std::vector<Rect>& changed) {
  State& s = *state_;
  std::vector<TileRange> tiles;
  for (int zoom = kMinZoom; zoom <= kMaxZoom; ++zoom)
    for (const Rect& cells : changed)
      if (const TileRange r = tiles_showing(cells, zoom);
          !r.empty() && std::find(tiles.begin(), tiles.end(), r) == tiles.end())
        tiles.push_back(r);
  std::uint64_t version = 0;
  {
    // The new world and the cache's drop together: no request sees the new
    // world beside a tile of the old one that changed.
    std::lock_guard lock(s.world_mutex);
    s.served = std::move(view);
    version = ++s.served_version;
    s.cache.drop(tiles, version);
    s.failure = "null";
    s.events.publish("rebuilt", rebuilt_json(version, changed, tiles), version, s.failure);
  }
  return version;
}

void Server::report_failure(const std::optional<std::string>& message) {
  State& s = *state_;
  std::lock_guard lock(s.world_mutex);
  const std::string failure = message ? failure_json(*message) : "null";
  if (failure == s.failure) return;
  s.failure = failure;
  s.events.publish(
      "failure",
      "{\"version\": " + std::to_string(s.served_version) + ", \"failure\": " + s.failure + "}",
      s.served_version, s.failure);
}

void Server::stop() {
  state_->events.stop();
  state_->connections.stop();
}

}  // namespace terravel::viewer
