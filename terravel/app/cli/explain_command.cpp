// The explain command: its words and its entry.
#include <cstdint>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/tools/explain.h"
#include "core/world.h"

namespace terravel::cli {

namespace {

// Collects the plain words as coordinates, X first, with --format allowed before, between or after
// them. The cell is checked here, so run_explain is handed only a cell that lay inside the map
// when the line was parsed.
Run parse_explain(const Args& args) {
  ArgReader in("explain", args);
  ExplainOptions options;
  std::vector<std::int32_t> place;
  while (!in.done()) {
    if (in.option("--format")) {
      const std::string format = in.word();
      if (format != "text" && format != "json")
        throw UsageError("option '--format' expects text or json, not '" + format + "'", "explain");
      options.json = format == "json";
    } else if (in.plain()) {
      // A third coordinate is rejected before it is read as a number.
      if (place.size() == 2) in.reject();
      place.push_back(in.number());
    } else {
      in.reject();
    }
  }
  // Must come before the range test, which reads both elements.
  if (place.size() != 2) throw UsageError("give the cell as X Y", "explain");
  // Cells count from 0 and the size itself is already outside: on a map of 6144 by 4096 the last
  // cell is (6143, 4095), and X = 6144 is refused with the range 0..6143 in the message.
  if (place[0] < 0 || place[0] >= map_width() || place[1] < 0 || place[1] >= map_height())
    throw UsageError("the cell (" + std::to_string(place[0]) + ", " + std::to_string(place[1]) +
                         ") lies outside the map (0.." + std::to_string(map_width() - 1) + ", 0.." +
                         std::to_string(map_height() - 1) + ")",
                     "explain");
  options.x = place[0];
  options.y = place[1];
  // The session is left unused: its quiet setting does not silence an explanation.
  return [options](Session&) { return run_explain(options); };
}

}  // namespace

Command explain_command() {
  return {
      "explain",
      "tell which rules set a cell's tile, altitude and items, table by table and line by line",
      "usage: terravel explain X Y [--format text|json]\n"
      "\n"
      "Replays the last compile in memory, as .terravel-made says it was made (draw mode,\n"
      "seed, statics mode, factor, rectangle), with a trace of cell (X, Y), and prints\n"
      "stage by stage every rule that set its colour, tile, altitude and items: each as\n"
      "FILE:LINE: what it did, with the line's text, the colours it matched and, for a\n"
      "random choice, the range drawn from. Writes no file. Without a state file, or when\n"
      "the inputs changed since, it says so on standard error and explains the inputs as\n"
      "they are now.\n"
      "\n",
      false,
      parse_explain,
      {{"--format", "", "F", "text json", "text (the default) or json: the same as one JSON object",
        "the explanation as text or JSON"}},
      kNoOperands};
}

}  // namespace terravel::cli
