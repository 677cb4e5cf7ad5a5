/*
 * Turns the words of a call into an exit status. run_command_line passes them to dispatch, which
 * applies the global options, splits the rest into commands, sorts these into table order, parses
 * them all and only then runs them on one shared Session. Parsers read their words through an
 * ArgReader, where option() has to take an option before number(), seed(), size() or word() reads
 * its value. A bad word travels as a UsageError up to run_command_line, which prints it with a
 * hint to the right help. The help is built from the same tables that the lookup of commands and
 * global options uses.
 */
#include "app/cli/command_line.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "app/cli/commands.h"
#include "common/platform.h"
#include "core/config.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/progress.h"
#include "core/scan.h"
#include "extract/world_files.h"
#include "version_info.h"

// The argument reader, the dispatch, the main help and the ordered list of
// the commands; each command's words and entry are in the file of its work
// (app/cli/commands.h lists them).

namespace terravel::cli {

std::string option_lines(const std::vector<Flag>& flags) {
  std::string out;
  // Collects the names of with_next rows until a row with its own line prints them all, so a
  // with_next row must be followed by such a row or its names are lost.
  std::string names;
  for (const Flag& f : flags) {
    if (f.line == HelpLine::untold) continue;
    if (!names.empty()) names += ", ";
    names += *f.alias ? std::string(f.alias) + ", " + f.name : std::string(f.name);
    if (*f.values) names += std::string(" ") + f.values;
    if (f.line == HelpLine::with_next) continue;
    const std::string indent(18, ' ');
    out += "  " + names;
    // The help words start in column 18, after the indent of 2. "-q, --quiet" has 11 characters
    // and gets 5 spaces; 14 characters still leave 2, and anything longer moves the help to the
    // next line.
    out += names.size() > 14 ? "\n" + indent : std::string(16 - names.size(), ' ');
    for (const char* c = f.help; *c; ++c) out += *c == '\n' ? "\n" + indent : std::string(1, *c);
    out += "\n";
    names.clear();
  }
  return out;
}

std::string command_help(const Command& command) {
  return command.about + option_lines(command.flags) + command.after;
}

namespace {

// read_global_options finds its options in these rows but acts on them by name, so a new row also
// needs a branch there or it is accepted without effect.
const std::vector<Flag> kGlobalFlags = {
    {"-C", "", "DIR", kFolderOperands, "run as if started in DIR"},
    {"--quiet", "-q", "", kNoOperands, "leave out the jobs' console lines on standard output"},
    {"--color", "", "WHEN", "auto always never",
     "colour the findings: auto (on a terminal), always or never"},
    {"--help", "-h", "", kNoOperands,
     "this help; 'terravel COMMAND --help' shows a command's options"},
    {"--version", "", "", kNoOperands, "the version"},
};

Run parse_help(const Args& args);

Command help_command() {
  return {"help",
          "show the help of terravel or of a command",
          "usage: terravel help [COMMAND]\n",
          false,
          parse_help,
          {},
          kCommandOperands};
}

// The pointer leads into the static list of commands() and stays valid for the whole process.
// dispatch relies on that when it compares commands by address.
const Command* find_command(std::string_view name) {
  for (const Command& c : commands())
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

// The order in which combined commands run: the menu's.
const std::vector<Command>& commands() {
  // The order has a meaning beyond the help: dispatch sorts the commands of a call by their
  // address in this list, so moving an entry changes what runs first.
  static const std::vector<Command> list = {
      compile_command(), extract_karte_command(), extract_mapz_command(), check_command(),
      explain_command(), diff_command(),          palette_command(),      view_command(),
      watch_command(),   new_command(),           help_command(),
  };
  return list;
}

const std::vector<Flag>& global_flags() { return kGlobalFlags; }

std::string main_help() {
  std::string text =
      "usage: terravel [-C DIR]... [--quiet] COMMAND [OPTIONS] [COMMAND [OPTIONS]]...\n"
      "       terravel                 (no arguments: the menu)\n"
      "\n"
      "Runs the menu's jobs in the folder of a world (config.dat, scripts/, bmp/,\n"
      "addfiles/). Several commands in one call run in the order below, in one process.\n"
      "\n"
      "commands:\n";
  for (const Command& c : commands()) {
    std::string name = c.name;
    // Pads the name to 16 characters, but keeps at least two spaces after a longer one: "help"
    // gets 12 spaces, and a name of 15 letters would get 2.
    name.resize(std::max<std::size_t>(name.size() + 2, 16), ' ');
    text += "  " + name + c.summary + "\n";
  }
  text += "\noptions before the command:\n" + option_lines(kGlobalFlags) +
          "\n"
          "exit status: 0 done; 1 check or compile --strict found a mistake, or diff found\n"
          "a difference; 2 a bad argument, or an output that could not be written or an\n"
          "input that was missing; 255 config.dat, a rule table or a bitmap cannot be used.\n"
          "Errors go to standard error as 'terravel: error: FILE: MESSAGE'.\n";
  return text;
}

namespace {

int print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return kExitOk;
}

// help does not combine, so command names after it arrive here as plain words. It takes one at
// most: `help check view` fails on 'view'.
Run parse_help(const Args& args) {
  if (args.empty()) return [](Session&) { return print(main_help()); };
  ArgReader in("help", args);
  const std::string name = in.word();
  if (!in.done()) in.reject();
  const Command* c = find_command(name);
  if (!c) throw UsageError("unknown command '" + name + "'");
  return [c](Session&) { return print(command_help(*c)); };
}

// Takes effect as soon as it is read, so a relative folder counts from the one before: `-C a -C b`
// ends in a/b.
void change_folder(const std::string& dir) {
  if (const std::error_code error = common::change_working_folder(common::utf8_path(dir)))
    throw UsageError("-C: cannot change to folder '" + dir + "': " + error.message());
}

bool is_help(const std::string& word) { return word == "--help" || word == "-h"; }

// The row of the global option `word` names, with the value written in it:
// `--opt=VALUE`, or for a one-letter option `-oVALUE`.
const Flag* global_flag(const std::string& word, std::optional<std::string>& value) {
  for (const Flag& f : kGlobalFlags) {
    for (const std::string_view name : {std::string_view(f.name), std::string_view(f.alias)}) {
      if (name.empty()) continue;
      if (word == name) return &f;
      // Only options with values have an attached form. `--quiet=1` therefore matches no row and
      // is reported as an unknown option.
      if (!*f.values || !word.starts_with(name)) continue;
      // A one-letter option takes everything after its letter, so `-Cmaps` gives "maps". The long
      // form below needs the '=', which keeps `--colorful` from passing as --color.
      if (name.size() == 2) {
        value = word.substr(2);
        return &f;
      }
      if (word[name.size()] == '=') {
        value = word.substr(name.size() + 1);
        return &f;
      }
    }
  }
  return nullptr;
}

// Reads the options before the first command from words[i]; returns false
// when one of them (--help, --version) has done the call's work.
bool read_global_options(const Args& words, std::size_t& i, Session& session) {
  // Stops at the first word without a leading '-' and leaves i on it, which is where dispatch
  // expects the first command.
  for (; i < words.size() && words[i].starts_with('-'); ++i) {
    std::optional<std::string> value;
    const Flag* f = global_flag(words[i], value);
    if (!f) throw UsageError("unknown option '" + words[i] + "'");
    const std::string_view name = f->name;
    if (*f->values && !value) {
      if (i + 1 >= words.size())
        throw UsageError("option '" + std::string(name) + "' needs " +
                         (f->offers == kFolderOperands ? "a folder" : "a word"));
      // Takes the next word whatever it looks like, even one that starts with '-'. The loop's own
      // ++i then steps past it.
      value = words[++i];
    }
    if (name == "-C") {
      change_folder(*value);
    } else if (name == "--help") {
      print(main_help());
      return false;
    } else if (name == "--version") {
      print("terravel version " TERRAVEL_VERSION_TEXT "\n");
      return false;
    } else if (name == "--quiet") {
      session.quiet = true;
    } else if (name == "--color") {
      set_colour_mode(colour_mode_from(*value, ""));
    }
  }
  return true;
}

int dispatch(const Args& words, Session& session) {
  std::size_t i = 0;
  // Has to come before the settings are read below, since -C may change to another world's folder.
  if (!read_global_options(words, i, session)) return kExitOk;
  if (i >= words.size()) throw UsageError("no command given");
  // The world's size from its settings, for every command that does not name one.
  set_world_size(settings_world_size());

  struct Call {
    const Command* command;
    Args args;
  };
  std::vector<Call> calls;
  while (i < words.size()) {
    const Command* command = find_command(words[i]);
    if (!command) throw UsageError("unknown command '" + words[i] + "'");
    ++i;
    Args args;
    // A word of a combining command that equals a command name starts the next command, even where
    // it was meant as an option's value; written as `--opt=check` it stays a value.
    while (i < words.size() && !(command->combines && find_command(words[i])))
      args.push_back(words[i++]);
    for (const Call& c : calls) {
      if (c.command == command) throw UsageError("command '" + words[i - 1] + "' given twice");
      // An earlier command that does not combine has already taken all the words after it, so in
      // practice the later command is the one named.
      if (!c.command->combines || !command->combines)
        throw UsageError(std::string("'") + (c.command->combines ? command : c.command)->name +
                         "' does not combine with other commands");
    }
    calls.push_back({command, std::move(args)});
  }
  // All the pointers lead into the one command list, so comparing addresses compares table
  // positions. No command occurs twice here, so there are no ties.
  std::sort(calls.begin(), calls.end(),
            [](const Call& a, const Call& b) { return a.command < b.command; });

  // Looks for --help before any parsing, so `check --nope --help` prints the help and does not
  // complain about --nope. With several commands, the first in table order that asks is shown.
  for (const Call& c : calls)
    if (std::any_of(c.args.begin(), c.args.end(), is_help)) return print(command_help(*c.command));

  // Every command is parsed before the first one runs, so a mistake in the last command's words
  // leaves no half-done work.
  std::vector<Run> runs;
  for (const Call& c : calls) {
    runs.push_back(c.command->parse(c.args));
    // Set while parsing, so that a command that runs earlier already knows of the extractions to
    // come. The string_view makes this a comparison of text, not of pointers.
    session.extract_karte |= c.command->name == std::string_view("extract-karte");
    session.extract_mapz |= c.command->name == std::string_view("extract-mapz");
  }
  int status = kExitOk;
  // A status other than 0 does not stop the commands after it; the highest one is returned, so 1
  // followed by 0 gives 1. Only an exception ends the loop early.
  for (const Run& run : runs) status = std::max(status, run(session));
  return status;
}

}  // namespace

// Keeps the grids between commands as long as the wanted size stays the same. Another size
// replaces them, contents included, so a reference from an earlier call must not be used after
// that.
World& Session::world() {
  const WorldSize wanted = size ? *size : settings_world_size();
  if (!world_ || world_->size != wanted) {
    world_.reset();  // before the next one takes its memory
    world_ = make_world(wanted);
    // Fixes the size for the rest of the call, so later commands no longer ask the settings file.
    size = wanted;
  }
  return *world_;
}

bool ArgReader::flag(std::string_view name) {
  if (at_ >= args_.size()) return false;
  const std::string& w = args_[at_];
  if (w == name) {
    ++at_;
    return true;
  }
  // Rejects `--quiet=1` with a clear message. A longer word such as `--quietly` is left for the
  // caller's other options.
  if (w.starts_with(name) && w[name.size()] == '=')
    throw UsageError("option '" + std::string(name) + "' takes no value", command_);
  return false;
}

bool ArgReader::option(std::string_view name) {
  if (at_ >= args_.size()) return false;
  const std::string& w = args_[at_];
  if (w == name) {
    pending_.reset();
  } else if (w.starts_with(name) && w[name.size()] == '=') {
    pending_ = w.substr(name.size() + 1);
  } else {
    return false;
  }
  option_ = name;
  // Steps past the whole word in both forms; the value of `--opt=VALUE` is then held only in
  // pending_ until value_for hands it out.
  ++at_;
  return true;
}

// An attached value comes first, then the following words, so `--opt=10 20` gives 10 and then 20.
// A leading '-' is no obstacle, which lets `--opt -5` work. `--opt=` yields an empty value, not a
// missing one.
std::string ArgReader::value_for(std::string_view what) {
  if (pending_) {
    std::string v = std::move(*pending_);
    // Moving the string out leaves the optional engaged, so without the reset the next read would
    // get this value again.
    pending_.reset();
    return v;
  }
  if (at_ >= args_.size()) {
    if (option_.empty()) throw UsageError(std::string("missing ") + std::string(what), command_);
    throw UsageError("option '" + option_ + "' needs " + std::string(what), command_);
  }
  return args_[at_++];
}

namespace {

// A whole number as the command line takes it: an optional sign, then
// decimal digits, or 0x and hexadecimal ones, or 0 and octal ones (with
// `decimal_only`, decimal digits alone), and nothing else. Nothing when the
// text is not one; `too_large` when it is one that 64 bits cannot hold.
std::optional<std::int64_t> checked_integer(const std::string& text, bool decimal_only,
                                            bool& too_large) {
  too_large = false;
  std::size_t at = 0;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  unsigned base = 10;
  // Needs a character after the 0, so "0" alone stays decimal. "010" is read as 8 and "-0x10" as
  // -16.
  if (!decimal_only && at + 1 < text.size() && text[at] == '0' &&
      (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    base = 16;
    at += 2;
  } else if (!decimal_only && at + 1 < text.size() && text[at] == '0') {
    base = 8;
    ++at;
  }
  // Catches texts without any digits: an empty one, a lone sign, or "0x".
  if (at >= text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    unsigned digit = 99;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    if (digit >= base) return std::nullopt;
    // Checked before multiplying, so value * base + digit cannot wrap. Once the number is too
    // large, value stays as it is.
    if (value > (std::uint64_t{1} << 62) / base) too_large = true;
    value = too_large ? value : value * base + digit;
  }
  // The last digit can still pass the limit: 4611686018427387909 gets through the loop and is 5
  // above 2^62. Both callers want 32-bit ranges, so this limit costs them nothing, and the
  // negation below cannot overflow.
  if (too_large || value > (std::uint64_t{1} << 62)) {
    too_large = true;
    return std::nullopt;
  }
  const auto v = static_cast<std::int64_t>(value);
  return negative ? -v : v;
}

}  // namespace

// Tells two mistakes apart: "abc" is not a number, while 500 for a range of 1 to 100, or a value
// too large to hold, gets the message with the range.
std::int32_t ArgReader::number(std::int32_t lo, std::int32_t hi) {
  const std::string text = value_for("a number");
  const std::string who = option_.empty() ? "expected" : "option '" + option_ + "' expects";
  bool too_large = false;
  const std::optional<std::int64_t> value = checked_integer(text, false, too_large);
  if (value && *value >= lo && *value <= hi) return static_cast<std::int32_t>(*value);
  if (!value && !too_large) throw UsageError(who + " a number, not '" + text + "'", command_);
  throw UsageError(who + " a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                       ", not '" + text + "'",
                   command_);
}

std::uint32_t ArgReader::seed() {
  const std::string text = value_for("a number");
  const std::string who = option_.empty() ? "expected" : "option '" + option_ + "' expects";
  bool too_large = false;
  // Decimal only, so "010" is 10 here and "0x10" is not a number. "-1" is one, and fails on the
  // range instead.
  const std::optional<std::int64_t> value = checked_integer(text, true, too_large);
  if (value && *value >= 0 && *value <= UINT32_MAX) return static_cast<std::uint32_t>(*value);
  if (!value && !too_large)
    throw UsageError(who + " a decimal number, not '" + text + "'", command_);
  throw UsageError(who + " a number from 0 to 4294967295, not '" + text + "'", command_);
}

// The messages name option_, so call this only after option() has taken the option.
WorldSize ArgReader::size() {
  const std::string width = value_for("a width");
  const std::string height = value_for("a height");
  std::string error;
  const std::optional<WorldSize> size = parse_world_size(width, height, error);
  if (!size) throw UsageError("option '" + option_ + "': " + error, command_);
  return *size;
}

// Takes the next word even if it looks like an option; a parser that wants plain words only asks
// plain() first.
std::string ArgReader::word() { return value_for("a word"); }

// Needs an unread value or a next word. After done(), at() would throw std::out_of_range, which
// run_command_line does not catch.
void ArgReader::reject() const {
  // Comes first because at_ is already past the option, so the next word is not the one to blame.
  if (pending_) throw UsageError("option '" + option_ + "' takes no more values", command_);
  const std::string& w = args_.at(at_);
  if (w.starts_with('-') && w.size() > 1) throw UsageError("unknown option '" + w + "'", command_);
  throw UsageError("unexpected argument '" + w + "'", command_);
}

int run_command_line(int argc, char** argv) {
  const Args words(argv + 1, argv + argc);
  Session session;
  set_errors_on_stderr(true);
  try {
    return dispatch(words, session);
  } catch (const UsageError& e) {
    // Puts what was already printed ahead of the error when both streams go to the same place.
    std::fflush(stdout);
    if (e.command.empty())
      std::fprintf(stderr, "terravel: %s (see 'terravel --help')\n", e.what());
    else
      std::fprintf(stderr, "terravel %s: %s (see 'terravel %s --help')\n", e.command.c_str(),
                   e.what(), e.command.c_str());
    return kExitTrouble;
  }
}

}  // namespace terravel::cli
