#pragma once

// `terravel explain X Y`: why a cell of the compiled world holds what it
// holds. The compile is replayed in memory as the state file says it was
// made, with a trace of the cells asked about, and every rule that set a
// cell's colour, tile, altitude or items is told with its table and line.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/compile/world_state.h"
#include "app/world/palette.h"
#include "core/world.h"
#include "stages/trace.h"

namespace terravel {

// One step of a cell's explanation: a rule of a stage and what it did.
struct ExplainedStep {
  TraceStage stage{};
  std::string file;        // "scripts/color_area.txt", "addfiles/addfile.dat", "bmp/mapz.bmp", ""
  int line = 0;            // 0: not known (a table's header, a bitmap)
  std::string record;      // the text of that line, trimmed ("" when none)
  std::string group_file;  // the texture group a tile came from ("" when none)
  int group_line = 0;
  std::string what;
};

// A cell as the world's files hold it after the compile, and its steps.
struct ExplainedCell {
  int x = 0, y = 0;
  std::int32_t painted = 0;  // karte.bmp's colour
  std::int32_t colour = 0;   // the colour after coast marking and mountain tops
  bool inside = true;        // inside the rectangle the compile worked on
  bool map_written = true;   // the compile wrote the map file
  bool statics_written = true;
  std::optional<std::int32_t> tile, altitude;  // nothing: not written by the last compile
  std::vector<StaticItem> items;
  std::vector<ExplainedStep> steps;
};

// The replayed compile of the world in the current folder, traced over
// `target`. `notes` gets the lines for standard error (no state file, inputs
// changed since it was written). A table or bitmap the compile cannot use
// throws FatalError, as the compile does.
class Explanation {
 public:
  Explanation(const Rect& target, std::vector<std::string>& notes);
  ~Explanation();
  Explanation(const Explanation&) = delete;
  Explanation& operator=(const Explanation&) = delete;

  const Rect& target() const { return target_; }
  // A cell of the target (nothing else may be asked for).
  ExplainedCell cell(int x, int y) const;
  // How the world was made, as one line ("sequential draws, seed 7, ...").
  const std::string& made() const { return made_; }
  // The world's folder, as an absolute path: the steps' files lie below it.
  const std::filesystem::path& root() const;
  // The warnings about the inputs, as given to `notes`.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  struct Replay;
  Rect target_;
  std::string made_;
  std::vector<std::string> notes_;
  std::unique_ptr<Replay> replay_;
};

// The words of a stage: "colour conversion", "add-file" and so on; its key
// for JSON: "conversion", "add_file".
const char* trace_stage_name(TraceStage stage);
const char* trace_stage_key(TraceStage stage);

// The explanation as text, each step as "FILE:LINE: WHAT" under its stage;
// the headline gives the colours, the tile's group and the items the names
// of `names`, where they have one.
std::string explained_text(const ExplainedCell& cell, const std::string& made,
                           const WorldNames* names = nullptr);
// The same as one JSON object (documented in docs/viewer.md).
std::string explained_json(const ExplainedCell& cell, const std::string& made);

struct ExplainOptions {
  int x = 0, y = 0;
  bool json = false;
};

// Explains cell (x, y) of the world in the current folder on standard output;
// the notes go to standard error. Returns the exit status.
int run_explain(const ExplainOptions& options);

}  // namespace terravel
