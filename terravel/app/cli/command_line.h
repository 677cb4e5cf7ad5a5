#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/world/jobs.h"
#include "app/world/world_settings.h"
#include "core/world.h"
#include "scripts/colour_tokens.h"

namespace terravel::cli {

// The command line beside the menu:
//   terravel [-C DIR]... [--quiet] COMMAND [OPTIONS] [COMMAND [OPTIONS]]...
// A call first checks every command's words, then runs the commands in the
// order of the command table (the menu's order), in one process and on one
// set of grids.
//
// Adding a command: write its parser and its entry (a Command) in the file of
// its work's commands (see app/cli/commands.h) and put the entry into the ordered
// list in command_line.cpp. An entry has
//   - name: the word on the command line;
//   - summary: its one line in `terravel --help`;
//   - about: what `terravel NAME --help` prints before its options (usage
//     line, what it does, an empty line), and after: what it prints after them;
//   - combines: true if it may share a call with other combining commands
//     (its words end at the next command name); false if it must stand alone
//     (it gets every word after its name);
//   - flags: its options, one row each; the option lines of its help, the man
//     page and the shell completions are printed from these rows;
//   - operands: what its plain words are, for the completions (kNoOperands,
//     kFileOperands, ...);
//   - parse: checks its own words (without the name) and returns the work to
//     run. Read the words with an ArgReader; a bad word throws UsageError,
//     which ends the call with status 2 before any command has run. The
//     returned Run does the work and returns the exit status.
// `--help` among a command's words never reaches parse.

// A bad argument. The message names it; the caller adds the hint to --help.
// `command` is the command whose words were read ("" before any command); the
// hint then points to its help.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message, std::string_view for_command = "")
      : std::runtime_error(message), command(for_command) {}
  std::string command;
};

// What the commands of one call share.
class Session {
 public:
  World& world();  // made on first use, of `size`
  // The size of the world the commands work on: set by the command before
  // its job; the settings file's (or the default) when none is set.
  std::optional<WorldSize> size;
  bool quiet = false;  // --quiet before the commands
  // Left by extract-karte for extract-mapz of the same call (all zeros before).
  ColourTokens tokens;
  // The extractions of this call, for the compile before them; the answers of
  // that compile once it ran, for the extractions: no output of one job of a
  // call may name a file another writes.
  bool extract_karte = false;
  bool extract_mapz = false;
  std::optional<CompileAnswers> compiled;

 private:
  std::unique_ptr<World> world_;
};

using Args = std::vector<std::string>;
using Run = std::function<int(Session&)>;

// What a completion offers for an option's values or a command's plain words.
inline constexpr const char* kNoOperands = "";
inline constexpr const char* kFileOperands = "@file";
inline constexpr const char* kFolderOperands = "@folder";
inline constexpr const char* kCommandOperands = "@command";

// How a flag row shows in its command's help.
enum class HelpLine {
  own,        // a line of its own (or more): the names, then the help words
  with_next,  // its names lead the next row's line ("--seed S, --factor F")
  untold,     // not listed: another row's words tell of it
};

// One option of a command: `--name` (and `alias`) with `values` (their names,
// "" for none). `offers` is what a completion offers for the first value: a
// word list ("1 2 3"), kFileOperands, kFolderOperands or kNoOperands. `help`
// is what its command's help says of it (a '\n' starts a further line, which
// is indented under the first); `summary`, when the help words run over more
// than one line, is their short form for the man page and the completions.
struct Flag {
  const char* name;
  const char* alias;  // "" for none
  const char* values;
  const char* offers;
  const char* help;
  const char* summary = nullptr;  // nullptr: the help words
  HelpLine line = HelpLine::own;

  const char* brief() const { return summary ? summary : help; }
};

struct Command {
  const char* name;
  const char* summary;
  const char* about;
  bool combines;
  Run (*parse)(const Args& args);
  std::vector<Flag> flags;
  const char* operands;
  const char* after = "";
};

// The option lines of a help, printed from the rows: "  --name VALUES   help".
std::string option_lines(const std::vector<Flag>& flags);
// What `terravel NAME --help` prints: about, the option lines, after.
std::string command_help(const Command& command);

// The command table, in the order in which combined commands run.
const std::vector<Command>& commands();
// The options before the commands.
const std::vector<Flag>& global_flags();
// `terravel --help`.
std::string main_help();

// Reads a command's words: options with their values (`--opt VALUE` or
// `--opt=VALUE`) and plain words.
class ArgReader {
 public:
  ArgReader(std::string_view command, const Args& args) : command_(command), args_(args) {}

  bool done() const { return at_ >= args_.size(); }
  // The next word is a plain word (not an option): read it with word().
  bool plain() const {
    return at_ < args_.size() && !(args_[at_].starts_with('-') && args_[at_].size() > 1);
  }

  // The next word is the option `name` with no value: takes it.
  bool flag(std::string_view name);
  // The next word is the option `name` that takes values: takes it; read its
  // values with number(), seed() or word().
  bool option(std::string_view name);

  // The next value of the option just taken, or the next plain word.
  // Decimal, 0x hexadecimal or 0 octal, as the menu's answers, but checked
  // for its range (the menu's reading wraps at 32 bits, as C's does): a
  // number outside lo..hi is a usage error.
  std::int32_t number(std::int32_t lo = INT32_MIN, std::int32_t hi = INT32_MAX);
  std::uint32_t seed();  // decimal, 0 to 4294967295
  std::string word();
  WorldSize size();  // two values: a width and a height that a world may have

  // Throws for the next word: an unknown option, or a word where none belongs.
  [[noreturn]] void reject() const;

 private:
  std::string value_for(std::string_view what);

  std::string_view command_;
  const Args& args_;
  std::size_t at_ = 0;
  std::string option_;                  // the option whose values are read
  std::optional<std::string> pending_;  // the VALUE of --opt=VALUE, not read yet
};

// `terravel view`'s options. The viewer is a library of its own that only the
// terravel program links; the program hands its entry here with
// set_view_runner. Without one (a build without the viewer) the command says
// that it is not available.
inline constexpr int kDefaultViewPort = 7310;
struct ViewOptions {
  int port = kDefaultViewPort;  // 0: a free port
  bool open = false;            // open the page in the default browser
  std::string bind = "127.0.0.1";
  std::string against;     // a world folder to show the changes against ("": none)
  bool watch = false;      // keep the world compiled (as `watch`) and refresh the page
  WorldSettings settings;  // with `watch`: the flags over the world's settings
};
using ViewRunner = int (*)(const ViewOptions& options);
void set_view_runner(ViewRunner runner);

// Runs the command line (argc > 1). Returns the process exit status. Usage
// errors are reported here; FatalError and the like pass to the caller.
int run_command_line(int argc, char** argv);

}  // namespace terravel::cli
