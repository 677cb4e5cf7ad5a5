// The palette command: its words and its entry.
#include <string>

#include "app/cli/commands.h"
#include "app/world/palette.h"

namespace terravel::cli {

namespace {

// Collects the options in any order, a later one replacing an earlier one, and leaves the writing
// to the returned function.
Run parse_palette(const Args& args) {
  ArgReader in("palette", args);
  PaletteOptions options;
  while (!in.done()) {
    if (in.option("--format")) {
      // The match is exact, so "GPL" is refused; the error is thrown while parsing, before a file
      // is touched.
      const std::string format = in.word();
      if (format == "gpl")
        options.format = PaletteFormat::gpl;
      else if (format == "act")
        options.format = PaletteFormat::act;
      else if (format == "txt")
        options.format = PaletteFormat::txt;
      else
        throw UsageError("option '--format' expects gpl, act or txt, not '" + format + "'",
                         "palette");
    } else if (in.option("--output") || in.option("-o")) {
      // Kept as typed; '-' gets no special treatment at this point.
      options.output = in.word();
    } else if (in.flag("--quiet") || in.flag("-q")) {
      options.quiet = true;
    } else {
      // Plain words end up here too, since the command takes no operands.
      in.reject();
    }
  }
  // The options are captured by value because the local is gone by the time this runs. The
  // session's quiet is known only now, so it is merged here into a copy, the capture being const:
  // quiet given to the program or to the command is enough.
  return [options](Session& session) {
    PaletteOptions run = options;
    run.quiet = run.quiet || session.quiet;
    return run_palette(run);
  };
}

}  // namespace

// The format names stand in the usage line, in the --format row and in the comparisons of
// parse_palette; a new format has to be added to all three.
Command palette_command() {
  return {
      "palette",
      "write the world's named colours as a palette file for image editors",
      "usage: terravel palette [--format gpl|act|txt] [--output FILE] [--quiet]\n"
      "\n"
      "Reads the colour tables (scripts/color_area.txt, color_coast.txt, color_mntn.txt)\n"
      "and writes each colour once, named by the words behind its record and the title of\n"
      "its texture group, as a palette that image editors load, so that a painter picks\n"
      "the exact colours. Writes palette.gpl (.act, .txt) in the world folder.\n"
      "\n",
      false,
      parse_palette,
      {{"--format", "", "F", "gpl act txt",
        "gpl (the default): a text palette with the names, loaded by the\n"
        "common free editors; act: a binary colour table of up to 256\n"
        "colours without names; txt: ';' comments and AARRGGBB lines",
        "the palette's format"},
       {"--output", "-o", "FILE", kFileOperands, "write to FILE instead ('-': standard output)"},
       {"--quiet", "-q", "", kNoOperands,
        "leave out the line that tells how many colours were written"}},
      kNoOperands};
}

}  // namespace terravel::cli
