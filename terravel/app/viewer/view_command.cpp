#include "app/viewer/view_command.h"

#include <cstdio>

#include "app/viewer/server.h"
#include "app/viewer/view_world.h"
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

}  // namespace

int run_view(const cli::ViewOptions& options) {
  if (!loopback(options.bind))
    std::fprintf(stderr,
                 "terravel view: warning: --bind %s: the page is open to every machine that "
                 "reaches this address; anyone there can see the world\n",
                 options.bind.c_str());
  // The port first: one in use is refused before the world is read.
  Server server;
  int port = 0;
  try {
    port = server.bind(options.bind, options.port);
  } catch (const ServeError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "terravel: error: %s\n", e.what());
    return kExitTrouble;
  }
  std::shared_ptr<ViewWorld> view;
  try {
    view = load_view_world("", options.against);
  } catch (const WorldFileError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "terravel: error: %s\n", e.what());
    return kExitTrouble;
  }
  const std::string url = page_url(options.bind, port);
  std::printf("%s\n", url.c_str());
  std::fflush(stdout);
  if (options.open)
    if (const std::error_code error = common::open_in_browser(url))
      std::fprintf(stderr, "terravel view: warning: cannot open a browser: %s\n",
                   error.message().c_str());
  // Ctrl-C ends the process; the viewer writes no file.
  common::install_interrupt_cleanup();
  server.run(view);
  return kExitOk;
}

}  // namespace terravel::viewer
