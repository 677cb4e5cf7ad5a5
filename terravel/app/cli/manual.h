#pragma once

#include <string>
#include <utility>
#include <vector>

namespace terravel::manual {

// A man page as data; render_man_page() writes it in the man(7) macros.
struct ManOption {
  std::string names;  // "-o", "-q, --quiet"
  std::string value;  // "OUTPUT", or "" for none
  std::string text;
};

struct ManSection {
  std::string title;
  std::string text;           // paragraphs, separated by empty lines
  bool preformatted = false;  // kept line by line, as --help prints it
  // Subsections after the text: a title and a preformatted text each.
  std::vector<std::pair<std::string, std::string>> subsections = {};
};

struct ManPage {
  std::string name;     // "terravel"
  std::string summary;  // after "name \-" in NAME
  std::vector<std::string> synopsis;
  std::string description;
  std::vector<ManOption> options;
  std::vector<ManSection> sections;  // after OPTIONS
  std::string version;               // for the footer
};

std::string render_man_page(const ManPage& page);

// terravel(1), made from the command table that prints --help.
ManPage terravel_man_page();

// Shell completions for terravel, made from the same table.
std::string bash_completion();
std::string zsh_completion();
std::string fish_completion();

}  // namespace terravel::manual
