#include "app/viewer/view_command.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "app/compile/world_state.h"
#include "app/tools/watch.h"
#include "app/viewer/server.h"
#include "app/viewer/view_changes.h"
#include "app/viewer/view_world.h"
#include "app/viewer/why.h"
#include "app/world/command_error.h"
#include "common/platform.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/progress.h"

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

// Passes the findings of a rebuild on to the sink that prints them, and
// keeps its first error for the page.
class FaultSink : public DiagnosticSink {
 public:
  explicit FaultSink(DiagnosticSink& next) : next_(next) {}
  void report(const Finding& finding) override {
    if (finding.severity == Severity::error && first_error_.empty())
      first_error_ = format_finding(finding, false, false);
    next_.report(finding);
  }
  bool keeps_next(std::string_view file) override { return next_.keeps_next(file); }
  void end_of_file(const std::string& file) override { next_.end_of_file(file); }
  const std::string& first_error() const { return first_error_; }

 private:
  DiagnosticSink& next_;
  std::string first_error_;
};

// How often view --watch looks whether someone else compiled the world.
constexpr auto kStatePoll = std::chrono::milliseconds(250);

// view --watch: the watch's loop runs on the main thread and the server on
// one of its own. After each rebuild the world is read again and swapped in,
// and the pages hear which cells changed; so too when the world's state file
// changes under another writer (a second watch, a compile by hand), whose
// compile this watch's own rebuild may find done or locked. A rebuild that
// fails is shown on the pages until a world is read again.
class LiveView : public WatchObserver {
 public:
  LiveView(Server& server, const cli::ViewOptions& options, int port)
      : server_(server), options_(options), port_(port) {}
  ~LiveView() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_.notify_all();
    if (poller_.joinable()) poller_.join();
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }

  bool started(const IncrementalResult&) override {
    try {
      made_ = print_file(kWorldStateFile);
      view_ = load_view_world("", options_.against);
    } catch (const WorldFileError& e) {
      print_error(e.what());
      return false;
    }
    announce(options_, port_);
    // The server keeps the world only while it serves it.
    thread_ = std::thread([this, view = view_]() mutable { server_.run(std::move(view)); });
    poller_ = std::thread([this] { follow_the_state(); });
    return true;
  }

  // The next compile must not meet check, which runs after each reading of
  // the world and uses the process's one sink of findings, nor a replay of
  // the panel's why: it holds the compile lock until the new world is read.
  void rebuilding() override {
    busy_ = std::unique_lock(compile_lock());
    failed_ = wrote_ = false;
    current()->findings.wait();
    faults_.emplace(diagnostics());
    sink_.emplace(*faults_);
  }
  void rebuild_failed(const std::string& fault) override {
    const std::string shown =
        faults_ && !faults_->first_error().empty() ? faults_->first_error() : fault;
    server_.report_failure(shown);
    failed_ = true;
  }
  void rebuild_ended() override {
    // Nothing written and nothing failed: the world is as the inputs say.
    if (!failed_ && !wrote_) server_.report_failure(std::nullopt);
    failed_ = wrote_ = false;
    sink_.reset();
    faults_.reset();
    if (busy_.owns_lock()) busy_.unlock();
  }

  void rebuilt(const IncrementalResult&) override {
    wrote_ = true;
    sink_.reset();
    reload();
  }

 private:
  std::shared_ptr<ViewWorld> current() {
    std::lock_guard lock(mutex_);
    return view_;
  }

  // Reads the world again and serves it, with the compile lock held (check
  // runs after the reading and uses the sink of findings).
  void reload() {
    current()->findings.wait();
    const FilePrint made = print_file(kWorldStateFile);
    {
      // A world that cannot be read is not read again until it changes.
      std::lock_guard lock(mutex_);
      made_ = made;
    }
    std::shared_ptr<ViewWorld> next;
    try {
      next = load_view_world("", options_.against);
    } catch (const WorldFileError& e) {
      warn(std::string("view: ") + e.what() + "; the page shows the world as it was");
      server_.report_failure(e.what());
      return;
    } catch (const FatalError& e) {
      print_command_line_error(e);
      warn("view: the page shows the world as it was");
      server_.report_failure(command_line_error_text(e));
      return;
    }
    next->rest.wait();
    const std::shared_ptr<ViewWorld> before = current();
    server_.update(next, changed_cells(*before, *next));
    {
      std::lock_guard lock(mutex_);
      view_ = next;
    }
    next->findings.wait();
  }

  // Reads the world again when its state file changed and no rebuild of
  // this process is under way (that one reads it when it is done).
  void follow_the_state() {
    std::unique_lock lock(mutex_);
    while (!stop_.wait_for(lock, kStatePoll, [this] { return stopping_; })) {
      const FilePrint seen = made_;
      lock.unlock();
      if (print_file(kWorldStateFile) != seen) {
        std::unique_lock alone(compile_lock(), std::try_to_lock);
        if (alone.owns_lock()) reload();
      }
      lock.lock();
    }
  }

  Server& server_;
  const cli::ViewOptions& options_;
  const int port_;
  std::mutex mutex_;  // view_, made_ and stopping_
  std::condition_variable stop_;
  bool stopping_ = false;
  std::shared_ptr<ViewWorld> view_;
  FilePrint made_;  // the state file as the world served was read
  std::unique_lock<std::mutex> busy_;
  bool wrote_ = false, failed_ = false;  // what the rebuild under way did
  std::optional<FaultSink> faults_;
  std::optional<ScopedSink> sink_;
  std::thread thread_;
  std::thread poller_;
};

}  // namespace

int run_view(const cli::ViewOptions& options) {
  // The readers' console lines are not for the viewer's console.
  QuietConsole quiet;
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
