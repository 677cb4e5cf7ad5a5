// The diff command: its words and its entry.
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/tools/diff.h"
#include "common/platform.h"
#include "core/progress.h"

namespace terravel::cli {

namespace {

// Reads the words in any order and checks how they fit together only after the loop, because
// --statics may stand before the --map it depends on. The result is a Run holding the finished
// arguments, so usage errors are thrown before any comparison starts.
Run parse_diff(const Args& args) {
  ArgReader in("diff", args);
  DiffArguments diff;
  std::vector<std::string> folders;
  bool maps = false;
  JobOptions options;
  while (!in.done()) {
    if (in.option("--image")) {
      diff.image = common::utf8_path(in.word());
      // Refuses an empty name at once, so a given --image cannot pass for one that was left out.
      if (diff.image.empty()) throw UsageError("option '--image' needs a file name", "diff");
    } else if (in.option("--map")) {
      maps = true;
      // Each path is read in a statement of its own, which fixes the order OLD then NEW; as
      // arguments of one call the order of the reads would not be certain. The four paths of
      // --statics follow the same rule.
      diff.old_world = common::utf8_path(in.word());
      diff.new_world = common::utf8_path(in.word());
    } else if (in.option("--statics")) {
      diff.statics = true;
      diff.old_index = common::utf8_path(in.word());
      diff.old_data = common::utf8_path(in.word());
      diff.new_index = common::utf8_path(in.word());
      diff.new_data = common::utf8_path(in.word());
    } else if (in.option("--format")) {
      const std::string format = in.word();
      if (format != "text" && format != "json")
        throw UsageError("option '--format' expects text or json, not '" + format + "'", "diff");
      // Assigns rather than only setting true, so the last --format on the line wins.
      diff.json = format == "json";
    } else if (in.flag("--verbose") || in.flag("-v")) {
      diff.verbose = true;
    } else if (in.plain()) {
      folders.push_back(in.word());
    } else if (!job_option(in, options)) {
      in.reject();
    }
  }
  if (maps && !folders.empty())
    throw UsageError("give two world folders or '--map A B', not both", "diff");
  // Exactly two folders are needed without --map. This test also guards the reads of folders[0]
  // and folders[1] below.
  if (!maps && folders.size() != 2)
    throw UsageError("two world folders are needed (or '--map A B')", "diff");
  if (diff.statics && !maps) throw UsageError("option '--statics' goes with '--map'", "diff");
  // Tells run_diff whether old_world and new_world are folders or map files, since both forms
  // store their paths in the same two fields.
  diff.folders = !maps;
  if (!maps) {
    diff.old_world = common::utf8_path(folders[0]);
    diff.new_world = common::utf8_path(folders[1]);
  }
  // Captures copies because the locals are gone when the Run is called. The console stays silenced
  // until run_diff has returned, and its result is passed on as the exit status even when nothing
  // is printed.
  return [diff, options](Session& session) {
    QuietConsole silenced(QuietConsole::kStdout, options.quiet || session.quiet);
    return run_diff(diff);
  };
}

}  // namespace

// The flag rows feed the completions as well: "text json" is offered word by word after --format,
// and the folder operands make bash offer directories only. An option added to parse_diff needs a
// row here to be offered.
Command diff_command() {
  return {
      "diff",
      "compare two compiled worlds: what changed, where, and a picture of it",
      "usage: terravel diff OLD NEW [--image FILE.bmp] [--format text|json] [--verbose]\n"
      "                     [--quiet]\n"
      "       terravel diff --map OLD_MAP NEW_MAP [--statics OLD_IDX OLD_DATA NEW_IDX NEW_DATA]\n"
      "                     [--image FILE.bmp] [--format text|json] [--verbose] [--quiet]\n"
      "\n"
      "Compares two world folders (the files their config.dat names; statics.wsc when\n"
      "there are no statics files) or the named files, and prints the cells whose tile,\n"
      "altitude or items changed, the blocks affected, the largest tile changes and the\n"
      "rectangle holding every change (in the order of compile --rect).\n"
      "\n",
      false,
      parse_diff,
      {{"--map", "", "OLD NEW", kFileOperands, "compare these two map files"},
       {"--statics", "", "OLD_IDX OLD_DATA NEW_IDX NEW_DATA", kFileOperands,
        "with --map: also compare these statics files"},
       {"--image", "", "FILE", kFileOperands,
        "write a bitmap of the changes, a pixel a cell: unchanged cells\n"
        "dimmed in NEW's colours, changed tiles red, altitudes yellow, items magenta",
        "write a bitmap of the changes"},
       {"--format", "", "F", "text json",
        "text (the default) or json: the same figures as one JSON object",
        "the report as text or JSON"},
       {"--verbose", "-v", "", kNoOperands, "the loading lines of the readers on standard error"},
       {"--quiet", "-q", "", kNoOperands, "print nothing; the exit status tells"}},
      kFolderOperands,
      "\n"
      "exit status: 0 the worlds are the same, 1 they differ, 2 an error.\n"};
}

}  // namespace terravel::cli
