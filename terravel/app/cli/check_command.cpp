// The check command: its words and its entry.
#include <string>

#include "app/cli/commands.h"
#include "app/world/check.h"

namespace terravel::cli {

namespace {

// Runs before any command has started, so a bad word here stops the call with nothing done. A
// repeated --format is accepted, and the last one counts.
Run parse_check(const Args& args) {
  ArgReader in("check", args);
  CheckOptions options;
  while (!in.done()) {
    if (in.flag("--quiet") || in.flag("-q")) {
      options.quiet = true;
    } else if (in.option("--format")) {
      // `--format json` and `--format=json` both arrive here as "json". An empty value, as in
      // `--format=`, matches none of the names and ends in the usage error.
      const std::string format = in.word();
      if (format == "text")
        options.format = CheckFormat::text;
      else if (format == "json")
        options.format = CheckFormat::json;
      else if (format == "sarif")
        options.format = CheckFormat::sarif;
      else
        throw UsageError("option '--format' expects text, json or sarif, not '" + format + "'",
                         "check");
    } else if (!colour_option(in, "check")) {
      // reject() does not return, so a word that nobody takes cannot keep the loop going.
      in.reject();
    }
  }
  // Captured by value, because this function's locals are gone by the time dispatch calls the
  // closure.
  return [options](Session& session) {
    // The captured options are const inside the closure, so the session's --quiet is merged into a
    // copy; either --quiet is enough.
    CheckOptions run = options;
    run.quiet = run.quiet || session.quiet;
    return run_check(run);
  };
}

}  // namespace

// The entry does not combine, so check gets every word after its name. Its flag rows only describe
// the options: a new one also needs a branch in parse_check.
Command check_command() {
  return {"check",
          "find the mistakes in the tables and bitmaps of the world before compiling",
          "usage: terravel check [--format text|json|sarif] [--color=WHEN] [--quiet]\n"
          "\n"
          "Reads every table as the compile and extraction jobs read it, then the bitmaps, and\n"
          "prints each mistake found as FILE:LINE:COLUMN: warning: MESSAGE; fix: FIX [CODE]\n"
          "(error: where a compile would stop, note: for what is often meant), then a summary\n"
          "line. Writes no file. Exit status 0 when there is no error or warning, 1 when there\n"
          "is one.\n"
          "\n",
          false,
          parse_check,
          {{"--format", "", "F", "text json sarif",
            "text (the default); json: an array of the findings, each with\n"
            "file, line, column, severity, code, message and fix; sarif: a\n"
            "SARIF 2.1.0 log for code scanning and editors",
            "the findings as text, JSON or SARIF"},
           {"--color", "", "WHEN", "auto always never",
            "auto (on a terminal, the default), always or never; NO_COLOR\n"
            "turns colour off",
            "colour the findings: auto (on a terminal), always or never"},
           {"--quiet", "-q", "", kNoOperands, "print only the summary line"}},
          kNoOperands};
}

}  // namespace terravel::cli
