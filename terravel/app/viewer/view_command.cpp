#include "app/viewer/view_command.h"

#include <cstdio>
#include <mutex>
#include <thread>

#include "app/program.h"
#include "app/viewer/server.h"
#include "app/viewer/view_changes.h"
#include "app/viewer/view_world.h"
#include "app/viewer/why.h"
#include "app/watch.h"
#include "common/platform.h"
#include "core/errors.h"

namespace terravel::viewer {

namespace {

bool loopback(const std::string& address) {
  return address == "127.0.0.1" || address == "::1" || address == "localhost";
}

// The address to print: the bound one, or 127.0.0.1 for every address.
std::string page_url(const std::string& bind, int port) {
  std::string host = bind == "0.0.0.0" ? "127.0.0.1" : bind == "::" ? "[::1]" : bind;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(port) + "/";
}

void print_error(const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "terravel: error: %s\n", what);
}

// Prints the page's address and opens it when asked.
void announce(const cli::ViewOptions& options, int port) {
  const std::string url = page_url(options.bind, port);
  std::printf("%s\n", url.c_str());
  std::fflush(stdout);
  if (options.open)
    if (const std::error_code error = common::open_in_browser(url))
      std::fprintf(stderr, "terravel view: warning: cannot open a browser: %s\n",
                   error.message().c_str());
}

// view --watch: the watch's loop runs on the main thread and the server on
// one of its own. After each rebuild the world is read again and swapped in,
// and the pages hear which cells changed.
class LiveView : public WatchObserver {
 public:
  LiveView(Server& server, const cli::ViewOptions& options, int port)
      : server_(server), options_(options), port_(port) {}
  ~LiveView() override {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }

  bool started(const IncrementalResult&) override {
    try {
      view_ = load_view_world("", options_.against);
    } catch (const WorldFileError& e) {
      print_error(e.what());
      return false;
    }
    announce(options_, port_);
    // The server keeps the world only while it serves it.
    thread_ = std::thread([this, view = view_]() mutable { server_.run(std::move(view)); });
    return true;
  }

  // The next compile must not meet check, which runs after each reading of
  // the world and uses the process's one sink of findings, nor a replay of
  // the panel's why: it holds the compile lock until the new world is read.
  void rebuilding() override {
    view_->findings.wait();
    busy_ = std::unique_lock(compile_lock());
  }
  void rebuild_ended() override {
    if (busy_.owns_lock()) busy_.unlock();
  }

  void rebuilt(const IncrementalResult&) override {
    std::shared_ptr<ViewWorld> next;
    try {
      next = load_view_world("", options_.against);
    } catch (const WorldFileError& e) {
      warn(std::string("view: ") + e.what() + "; the page shows the world as it was");
      return;
    } catch (const FatalError& e) {
      print_command_line_error(e);
      warn("view: the page shows the world as it was");
      return;
    }
    next->rest.wait();
    server_.update(next, changed_cells(*view_, *next));
    view_ = std::move(next);
    view_->findings.wait();
  }

 private:
  Server& server_;
  const cli::ViewOptions& options_;
  const int port_;
  std::shared_ptr<ViewWorld> view_;
  std::unique_lock<std::mutex> busy_;
  std::thread thread_;
};

}  // namespace

int run_view(const cli::ViewOptions& options) {
  if (!loopback(options.bind))
    std::fprintf(stderr,
                 "terravel view: warning: --bind %s: the page is open to every machine that "
                 "reaches this address; anyone there can see the world\n",
                 options.bind.c_str());
  // The port first: one in use is refused before the world is read.
  Server server(ServeOptions{.live = options.watch});
  int port = 0;
  try {
    port = server.bind(options.bind, options.port);
  } catch (const ServeError& e) {
    print_error(e.what());
    return kExitTrouble;
  }
  // Ctrl-C ends the process; the viewer writes no file, and a rebuild it
  // interrupts leaves the world's files as they were.
  common::install_interrupt_cleanup();
  if (options.watch) {
    LiveView live(server, options, port);
    WatchOptions watch;
    watch.asked = options.settings;
    return run_watch(watch, &live);
  }
  std::shared_ptr<ViewWorld> view;
  try {
    view = load_view_world("", options.against);
  } catch (const WorldFileError& e) {
    print_error(e.what());
    return kExitTrouble;
  }
  announce(options, port);
  server.run(view);
  return kExitOk;
}

}  // namespace terravel::viewer
