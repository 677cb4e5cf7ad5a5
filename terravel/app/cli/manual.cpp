#include "app/cli/manual.h"

#include <sstream>

#include "app/cli/command_line.h"
#include "version_info.h"

namespace terravel::manual {

namespace {

using cli::Command;
using cli::Flag;

// Text as roff reads it: backslashes, hyphens and a leading dot or quote escaped.
std::string roff(const std::string& text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    line_start = c == '\n';
  }
  return out;
}

std::string paragraphs(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out += line.empty() ? ".PP\n" : roff(line) + "\n";
  return out;
}

std::string preformatted(const std::string& text) {
  return ".PP\n.nf\n" + roff(text) + (text.ends_with('\n') ? "" : "\n") + ".fi\n";
}

}  // namespace

std::string render_man_page(const ManPage& page) {
  std::string upper;
  for (char c : page.name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  std::string out = ".\\\" Made from the program's command table at build time; do not edit.\n";
  out += ".TH " + upper + " 1 \"\" \"" + page.name + " " + page.version + "\" \"User Commands\"\n";
  out += ".SH NAME\n" + page.name + " \\- " + roff(page.summary) + "\n";
  out += ".SH SYNOPSIS\n";
  for (std::size_t i = 0; i < page.synopsis.size(); ++i)
    out += (i ? ".br\n" : "") + roff(page.synopsis[i]) + "\n";
  out += ".SH DESCRIPTION\n" + paragraphs(page.description);
  if (!page.options.empty()) out += ".SH OPTIONS\n";
  for (const ManOption& o : page.options) {
    out += ".TP\n.B " + roff(o.names) + (o.value.empty() ? "" : " \\fI" + roff(o.value) + "\\fR");
    out += "\n" + roff(o.text) + "\n";
  }
  for (const ManSection& s : page.sections) {
    out += ".SH " + roff(s.title) + "\n";
    out += s.preformatted ? preformatted(s.text) : paragraphs(s.text);
    for (const auto& [title, text] : s.subsections)
      out += ".SS " + roff(title) + "\n" + preformatted(text);
  }
  return out;
}

namespace {

ManOption man_option(const Flag& f) {
  std::string names = *f.alias ? std::string(f.alias) + ", " + f.name : f.name;
  return {names, f.values, f.brief()};
}

// Each command with the help that `terravel COMMAND --help` prints.
ManSection commands_section() {
  ManSection section{"COMMANDS", "What 'terravel COMMAND --help' prints for each command.", false};
  for (const Command& c : cli::commands())
    section.subsections.emplace_back(c.name, cli::command_help(c));
  return section;
}

}  // namespace

ManPage terravel_man_page() {
  ManPage page;
  page.name = "terravel";
  page.version = TERRAVEL_VERSION;
  page.summary = "compile painted terrain bitmaps into a game world's map and statics files";
  page.synopsis = {"terravel [-C DIR]... [--quiet] COMMAND [OPTIONS] [COMMAND [OPTIONS]]...",
                   "terravel                 (no arguments: the menu)", "terravel --version"};
  page.description =
      "terravel compiles a painted terrain-colour bitmap (bmp/karte.bmp) and an altitude bitmap "
      "(bmp/mapz.bmp), under the plain-text rule tables in scripts/, into a game world's map "
      "file and statics files; two more jobs turn a map file back into bitmaps. Without "
      "arguments it shows a menu of its jobs; the commands below run the same jobs from "
      "scripts. SUMMARY below is what 'terravel --help' prints.";
  for (const Flag& f : cli::global_flags()) page.options.push_back(man_option(f));
  page.sections.push_back({"SUMMARY", cli::main_help(), true});
  page.sections.push_back(commands_section());
  page.sections.push_back({"EXIT STATUS",
                           "0: the jobs ran; --help, --version; a function key in the menu.\n"
                           "1: Esc in the menu; check or compile --strict found a mistake; "
                           "diff found a change.\n"
                           "2: a bad command-line argument, an output that cannot be written, "
                           "an input that is missing, standard input ended, not enough memory.\n"
                           "255: config.dat, a rule table or an input bitmap cannot be opened.\n"
                           "On the command line every error goes to standard error as "
                           "'terravel: error: FILE: MESSAGE'; the findings of check and of the "
                           "compile's readers as 'FILE:LINE:COLUMN: severity: MESSAGE; fix: FIX "
                           "[CODE]' (codes in the guide).",
                           false});
  page.sections.push_back(
      {"ENVIRONMENT",
       "TERRAVEL_SEED: a decimal number that fixes the random choices of a compile, so that it "
       "can be repeated byte for byte (compile --seed overrides it).\n\n"
       "TERRAVEL_THREADS=1: keep every job on one thread (the outputs are the same).\n\n"
       "NO_COLOR: when set and not empty, findings are never coloured, whatever --color says.",
       false});
  page.sections.push_back(
      {"FILES",
       "config.dat             heading, map file, statics data, statics index\n"
       "scripts/*.txt          the nine rule tables\n"
       "bmp/karte.bmp          the painted terrain colours: BMP (1 to 32 bits) or PNG;\n"
       "                       bmp/karte.png where it is absent\n"
       "bmp/mapz.bmp           the painted altitudes, the same formats (bmp/mapz.png)\n"
       "addfiles/addfile.dat   hand-written cell patches (optional)\n"
       "bmp/karte_xxl.bmp      written by extract-karte\n"
       "bmp/mapz_xxl.bmp       written by extract-mapz and compile --mapz-bmp\n",
       true});
  page.sections.push_back(
      {"SEE ALSO", "tupfex(1); the guide docs/rule-tables.md; the viewer docs/viewer.md", false});
  return page;
}

}  // namespace terravel::manual
