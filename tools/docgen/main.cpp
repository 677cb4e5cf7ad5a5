// docgen: writes terravel's and tupfex's man pages and terravel's shell completions
// from the programs' own tables of commands and options, at build time.
//   docgen terravel.1 | tupfex.1 | bash | zsh | fish
#include <cstdio>
#include <cstring>
#include <string>

#include "app/cli/manual.h"
#include "usage.h"
#include "version_info.h"

namespace {

using terravel::manual::ManPage;

// Name, summary and the closing sections are written out here, while synopsis, opening description
// and options come from tupfex's own tables. A new option therefore reaches the page by itself,
// but a changed exit status or environment variable must be edited here by hand.
ManPage tupfex_man_page() {
  ManPage page;
  page.name = "tupfex";
  page.version = TERRAVEL_VERSION;
  page.summary = "repaint one-pixel errors in a painted bitmap";
  page.synopsis = {tupfex::kSynopsis};
  page.description = tupfex::kAbout;
  // Appended to kAbout; the leading blank line keeps this text a paragraph of its own.
  page.description +=
      "\n\nA one-pixel error is a pixel whose colour differs from most of its neighbours: "
      "a slip of the brush that the compile would turn into a single odd tile. tupfex "
      "repaints each with the colour around it and keeps the format of the bitmap.\n\n"
      "The window and its messages are in German where the system language is German, "
      "in English otherwise.";
  // The page lists the options in the order of the table.
  for (const tupfex::OptionHelp& o : tupfex::kOptions)
    page.options.push_back({o.names, o.value, o.text});
  page.sections.push_back({"EXIT STATUS",
                           "0: cleaned, or --help, --version.\n1: the bitmap could not be read or "
                           "written, or no display for the window.\n2: a bad argument.",
                           false});
  page.sections.push_back({"ENVIRONMENT",
                           "LANGUAGE, LC_ALL, LC_MESSAGES, LANG: the language of the texts.\n\n"
                           "DISPLAY, WAYLAND_DISPLAY: the display for the window.",
                           false});
  page.sections.push_back({"SEE ALSO", "terravel(1)", false});
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  namespace m = terravel::manual;
  // Any other number of arguments leaves this empty, which matches no branch below: "docgen bash
  // zsh" has argc 3 and ends in the usage line with status 2.
  const std::string what = argc == 2 ? argv[1] : "";
  std::string text;
  if (what == "terravel.1")
    text = m::render_man_page(m::terravel_man_page());
  else if (what == "tupfex.1")
    text = m::render_man_page(tupfex_man_page());
  else if (what == "bash")
    text = m::bash_completion();
  else if (what == "zsh")
    text = m::zsh_completion();
  else if (what == "fish")
    text = m::fish_completion();
  else {
    // Goes to stderr because stdout carries the generated page or script, and stays empty here.
    std::fputs("usage: docgen terravel.1|tupfex.1|bash|zsh|fish\n", stderr);
    return 2;
  }
  std::fputs(text.c_str(), stdout);
  // Output to a file is buffered, so a full disk may show only at the flush; its result becomes
  // the exit status, which lets a build step stop.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
