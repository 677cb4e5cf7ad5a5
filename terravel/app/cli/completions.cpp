// The shell completions of terravel, written from the command table.
#include <string>

#include "app/cli/command_line.h"
#include "app/cli/manual.h"

namespace terravel::manual {

namespace {

using cli::Command;
using cli::Flag;

// Joins the names with single spaces in table order, or just those of the commands that combine.
// The shells split the result at spaces and zsh_completion turns each space into a bar, so a
// command name must not contain one.
std::string join_names(bool combining_only = false) {
  std::string out;
  for (const Command& c : cli::commands())
    if (!combining_only || c.combines) out += (out.empty() ? "" : " ") + std::string(c.name);
  return out;
}

std::string flag_words(const std::vector<Flag>& flags) {
  std::string out;
  for (const Flag& f : flags) {
    out += (out.empty() ? "" : " ") + std::string(f.name);
    // Tests the first character of the alias: an option without one adds no second word.
    if (*f.alias) out += " " + std::string(f.alias);
  }
  return out;
}

// bash: the compgen call that offers what `offers` names.
std::string bash_offer(const std::string& offers) {
  // The operand kinds are markers compared by content; any other text is taken as the word list
  // itself, so "text json" gives compgen -W "text json".
  if (offers == cli::kFileOperands) return "compgen -f -- \"$cur\"";
  if (offers == cli::kFolderOperands) return "compgen -d -- \"$cur\"";
  if (offers == cli::kCommandOperands) return "compgen -W \"$commands\" -- \"$cur\"";
  return "compgen -W \"" + offers + "\" -- \"$cur\"";
}

// bash: `case "$command:$prev"` arms for the options that take values.
std::string bash_value_arms(const std::string& command, const std::vector<Flag>& flags) {
  std::string out;
  for (const Flag& f : flags) {
    if (!*f.values) continue;
    // For diff and --format this gives diff:--format, so the same option name can offer different
    // values under different commands.
    std::string pattern = command + ":" + f.name;
    if (*f.alias) pattern += "|" + command + ":" + f.alias;
    // The command true prints nothing, so COMPREPLY ends up empty and the return keeps flags from
    // being offered where a value is due. An arm matches only the word right after its option; the
    // second number of --rect falls through to the general case.
    const std::string offer = *f.offers ? bash_offer(f.offers) : "true";
    out += "    " + pattern + ") COMPREPLY=($(" + offer + ")); return ;;\n";
  }
  return out;
}

}  // namespace

std::string bash_completion() {
  // The script's loop runs to the word before the cursor without stopping at a match, so on a line
  // of combined commands the last one decides what is offered. The spaces around both sides of the
  // match keep a part of a name, such as extract, from counting as a command.
  std::string out =
      "# bash completion for terravel; made from its command table at build time.\n"
      "_terravel() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  local commands=\"" +
      join_names() +
      "\"\n"
      "  local command=\"\" i\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    case \" $commands \" in *\" ${COMP_WORDS[i]} \"*) command=${COMP_WORDS[i]} ;; esac\n"
      "  done\n"
      "  case \"$command:$prev\" in\n" +
      bash_value_arms("", cli::global_flags());
  // The arms of the global flags above have an empty command before the colon, so they match only
  // until a command has been typed.
  for (const Command& c : cli::commands()) out += bash_value_arms(c.name, c.flags);
  out += "  esac\n  case \"$command\" in\n";
  out += "    \"\") COMPREPLY=($(compgen -W \"$commands " + flag_words(cli::global_flags()) +
         "\" -- \"$cur\")) ;;\n";
  for (const Command& c : cli::commands()) {
    // A command that combines also offers the names of the others that do, since one of them may
    // follow.
    const std::string words = flag_words(c.flags) + (c.combines ? " " + join_names(true) : "");
    out += "    " + std::string(c.name) + ")\n      if [[ $cur == -* ]]; then\n";
    out += "        COMPREPLY=($(compgen -W \"" + words + "\" -- \"$cur\"))\n      else\n";
    // A command without operands offers its flags even before a dash is typed.
    out += "        COMPREPLY=($(" +
           (*c.operands ? bash_offer(c.operands) : "compgen -W \"" + words + "\" -- \"$cur\"") +
           "))\n      fi ;;\n";
  }
  out += "  esac\n}\ncomplete -F _terravel terravel\n";
  return out;
}

namespace {

// zsh: "name:description" for _describe, in single quotes.
std::string zsh_item(const std::string& name, const std::string& text) {
  std::string out = "'" + name + ":";
  // Inside single quotes the shell takes no escape, so a quote closes the string, adds an escaped
  // quote and opens it again: file's becomes file'\''s.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string zsh_offer(const std::string& offers) {
  if (offers == cli::kFileOperands) return "_files";
  if (offers == cli::kFolderOperands) return "_files -/";
  if (offers == cli::kCommandOperands) return "_describe -t commands command commands";
  return "compadd -- " + offers;
}

// Declares a zsh array with one described item per name, an alias getting an item of its own with
// the same text.
std::string zsh_flags(const std::string& var, const std::vector<Flag>& flags) {
  std::string out = "  local -a " + var + "=(\n";
  for (const Flag& f : flags) {
    out += "    " + zsh_item(f.name, f.brief()) + "\n";
    if (*f.alias) out += "    " + zsh_item(f.alias, f.brief()) + "\n";
  }
  return out + "  )\n";
}

std::string zsh_value_arms(const std::string& command, const std::vector<Flag>& flags) {
  std::string out;
  for (const Flag& f : flags) {
    if (!*f.values) continue;
    std::string pattern = command + ":" + f.name;
    if (*f.alias) pattern += "|" + command + ":" + f.alias;
    // Without a list to offer, zsh shows a message that a value is due, where bash stays silent.
    out += "    (" + pattern + ") " + (*f.offers ? zsh_offer(f.offers) : "_message 'a value'") +
           "; return ;;\n";
  }
  return out;
}

}  // namespace

std::string zsh_completion() {
  std::string out =
      "#compdef terravel\n# zsh completion for terravel; made from its command table at build "
      "time.\n";
  out += "_terravel() {\n  local -a commands=(\n";
  for (const Command& c : cli::commands()) out += "    " + zsh_item(c.name, c.summary) + "\n";
  out += "  )\n" + zsh_flags("global_flags", cli::global_flags());
  // Words count from 1 in zsh and the first is terravel itself, so the search starts at 2; bash
  // counts from 0 and starts at 1.
  out += "  local command=\"\" i\n  for ((i = 2; i < CURRENT; i++)); do\n";
  out += "    case $words[i] in (";
  std::string names = join_names();
  // The names become the alternatives of one case pattern, as in compile|diff.
  for (char& ch : names)
    if (ch == ' ') ch = '|';
  out += names + ") command=$words[i] ;; esac\n  done\n";
  out += "  case \"$command:$words[CURRENT-1]\" in\n" + zsh_value_arms("", cli::global_flags());
  for (const Command& c : cli::commands()) out += zsh_value_arms(c.name, c.flags);
  out += "  esac\n  case $command in\n    ('')\n";
  out += "      if [[ $PREFIX == -* ]]; then _describe -t options option global_flags\n";
  out += "      else _describe -t commands command commands; fi ;;\n";
  for (const Command& c : cli::commands()) {
    out += "    (" + std::string(c.name) + ")\n" + zsh_flags("flags", c.flags);
    out += "      if [[ $PREFIX == -* ]]; then _describe -t options option flags\n";
    // Operands come before combining: a command with both would offer only its operands after a
    // word without a dash.
    if (*c.operands)
      out += "      else " + zsh_offer(c.operands) + "; fi ;;\n";
    else if (c.combines)
      out += "      else _describe -t commands command commands; fi ;;\n";
    else
      out += "      fi ;;\n";
  }
  out += "  esac\n}\n_terravel \"$@\"\n";
  return out;
}

namespace {

std::string fish_quoted(const std::string& text) {
  std::string out = "'";
  // Fish does take escapes inside single quotes, for the quote and the backslash, so both get a
  // backslash.
  for (char c : text)
    out += c == '\'' ? std::string("\\'") : c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out + "'";
}

std::string fish_flag(const std::string& condition, const Flag& f) {
  std::string out = "complete -c terravel -n " + fish_quoted(condition);
  const std::string name = f.name;
  // Fish wants names without dashes: --quiet becomes -l quiet and its alias -q becomes -s q.
  out += name.starts_with("--") ? " -l " + name.substr(2) : " -s " + name.substr(1);
  if (*f.alias) out += " -s " + std::string(f.alias).substr(1);
  const std::string offers = f.offers;
  // Here -r says a value must follow and -F allows file names for it, while -x requires a value
  // and rules files out.
  if (offers == cli::kFileOperands)
    out += " -r -F";
  else if (offers == cli::kFolderOperands)
    out += " -x -a '(__fish_complete_directories)'";
  else if (!offers.empty())
    out += " -x -a " + fish_quoted(offers);
  else if (*f.values)
    out += " -x";
  return out + " -d " + fish_quoted(f.brief()) + "\n";
}

}  // namespace

std::string fish_completion() {
  const std::string all = join_names();
  const std::string none = "not __fish_seen_subcommand_from " + all;
  std::string out = "# fish completion for terravel; made from its command table at build time.\n";
  // Turns file names off for the whole command; the operand rows below turn them on again with -F
  // where they are wanted.
  out += "complete -c terravel -f\n";
  for (const Flag& f : cli::global_flags()) out += fish_flag(none, f);
  for (const Command& c : cli::commands())
    out += "complete -c terravel -n " + fish_quoted(none) + " -a " + c.name + " -d " +
           fish_quoted(c.summary) + "\n";
  for (const Command& c : cli::commands()) {
    // This condition holds for every command on the line, so after two combined commands fish
    // offers the flags of both, unlike bash and zsh.
    const std::string seen = "__fish_seen_subcommand_from " + std::string(c.name);
    for (const Flag& f : c.flags) out += fish_flag(seen, f);
    const std::string operands = c.operands;
    if (operands == cli::kFileOperands || operands == cli::kFolderOperands)
      out += "complete -c terravel -n " + fish_quoted(seen) + " -F\n";
    else if (operands == cli::kCommandOperands)
      out += "complete -c terravel -n " + fish_quoted(seen) + " -x -a " + fish_quoted(all) + "\n";
    else if (c.combines)
      out += "complete -c terravel -n " + fish_quoted(seen) + " -a " +
             fish_quoted(join_names(true)) + "\n";
  }
  return out;
}

}  // namespace terravel::manual
