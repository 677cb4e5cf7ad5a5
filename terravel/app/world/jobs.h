#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/world.h"
#include "output/safe_file.h"
#include "scripts/colour_tokens.h"
#include "scripts/tables.h"
#include "stages/trace.h"

namespace terravel {

// What a compile writes beside the map file. The menu's answer and the
// command line's --statics convert once, with statics_mode_from_answer.
enum class StaticsMode {
  none,        // no statics
  files,       // the statics index and data files (answer 1)
  script,      // the world-item script statics.wsc (answer 2)
  items_only,  // the statics files and no map file (answer 3)
};
// 1, 2 and 3 as above; any other answer writes no statics.
StaticsMode statics_mode_from_answer(std::int32_t answer);

// Whether a compile also writes bmp/mapz_xxl.bmp.
enum class BitmapMode { none, altitude };
// Any answer but 0 writes the bitmap.
BitmapMode bitmap_mode_from_answer(std::int32_t answer);

// The answers of a compile job. The menu fills them from its prompts, the
// command line from its flags.
struct CompileAnswers {
  std::uint32_t seed = 0;
  // Sequential draws (the menu's) or local ones (the command line's --draws).
  DrawMode draws = DrawMode::sequential;
  StaticsMode statics = StaticsMode::files;
  BitmapMode bitmap = BitmapMode::none;
  bool custom_rect = false;  // false: the whole map
  Rect rect;                 // as typed; the job clamps it into the map
  // Write the rectangle into the existing files that config.dat names (and
  // statics.wsc, bmp/mapz_xxl.bmp) instead of writing them anew: every cell
  // outside the rectangle keeps what those files hold.
  bool update = false;
  // When another compile of the same world runs: wait for it (true) or refuse
  // (false; the run ends with status 2).
  bool wait_for_lock = false;
  // After the bitmaps are read, one warning on standard error about the
  // painted colours that no table names (the command line's compile).
  bool warn_unnamed_colours = false;
  // The item factor. The menu asks for it only when item placement is reached,
  // so it is a callback rather than a value.
  std::function<std::int32_t()> item_factor;
  // The extractions that run after the compile in the same call (the menu's
  // ticks, the command line's commands, a watch rebuild): no output of the
  // compile may name the bitmap one of them writes.
  bool extract_karte_after = false;
  bool extract_mapz_after = false;
};

// The files a compile with `answers` writes, as config.dat names them.
std::vector<OutputTarget> compile_output_targets(const Config& config,
                                                 const CompileAnswers& answers);

// Menu row 1: reads every rule table, runs the stages over the working
// rectangle and writes the requested outputs.
void run_compile_job(World& world, const CompileAnswers& answers);
// For tests: runs once the compile has read config.dat and the rule tables,
// to play a user who saves a table meanwhile.
inline std::function<void()> compile_after_tables_for_tests;

// A compile as `answers` describe it, in memory and writing nothing, for
// explain: the same generator, rectangle, tables and stages, `trace` recording
// its target, and the map writer's draws (which may change an altitude above
// 125) made into a map in memory. `tables` and `lines` get the tables read
// and the line of each record. The console lines are the job's; a caller
// quiets them.
void replay_compile(World& world, const CompileAnswers& answers, CellTrace& trace,
                    RuleTables& tables, RuleTableLines& lines);

// The seed of a compile: TERRAVEL_SEED when it holds a decimal number, else
// the clock.
std::uint32_t compile_seed();

// Reads a seed written as a decimal number (wrapping into 32 bits); false if
// `text` is not one.
bool parse_seed(const char* text, std::uint32_t& seed);

// Menu row 2: builds the token table from the rule tables in scripts/, reads
// the map file that config.dat names, mends coasts and writes
// bmp/karte_xxl.bmp in colour mode. The table stays in `tokens`: an altitude
// extraction later in the same run reads the map through it.
// `compiled_before` is the compile that ran before it in the same call, if
// one did: the bitmap may not name a file that compile wrote.
void run_colour_extraction_job(World& world, ColourTokens& tokens,
                               const CompileAnswers* compiled_before = nullptr);

// Menu row 3: reads the map file that config.dat names and writes
// bmp/mapz_xxl.bmp in altitude mode. `tokens` are those a colour extraction of
// the same run left, or a fresh table (all zeros) when none ran before.
void run_altitude_extraction_job(World& world, const ColourTokens& tokens,
                                 const CompileAnswers* compiled_before = nullptr);

}  // namespace terravel
