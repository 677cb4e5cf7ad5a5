// The compile job: plan the outputs, read the tables, run the stages, write.

#include "app/compile/compile_job.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/compile/edit_reach.h"
#include "app/compile/window_compile.h"
#include "app/compile/world_lock.h"
#include "app/compile/world_state.h"
#include "app/compile/world_update.h"
#include "app/world/check.h"
#include "app/world/jobs.h"
#include "app/world/world_folder.h"
#include "app/world/world_settings.h"
#include "common/platform.h"
#include "core/config.h"
#include "core/errors.h"
#include "core/parallel.h"
#include "core/progress.h"
#include "output/bitmap_writer.h"
#include "output/map_file.h"
#include "output/safe_file.h"
#include "output/statics_files.h"
#include "output/world_item_script.h"
#include "scripts/tables.h"
#include "stages/add_file.h"
#include "stages/altitude_merge.h"
#include "stages/bitmaps.h"
#include "stages/cell_sweep.h"
#include "stages/cliffs.h"
#include "stages/coast_marking.h"
#include "stages/coast_transitions.h"
#include "stages/colour_conversion.h"
#include "stages/item_placement.h"
#include "stages/mountains.h"
#include "stages/stage_list.h"

namespace terravel {

namespace {

// The state file is this program's own: where something other than a file
// stands in its place (a FIFO, a device, a folder), the world is compiled
// without it, rather than written into it or waiting for a reader, and the
// next incremental compile is a full one.
bool state_file_in_place() {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(kWorldStateFile, ec);
  if (!std::filesystem::exists(st) || std::filesystem::is_regular_file(st)) return true;
  warn(kWorldStateFile.generic_string() +
       " is not a file: the compile is not recorded in it (remove it to have it recorded)");
  return false;
}
// Keeps 0 <= min <= max <= limit, warning when a typed bound had to move.
void clamp_bounds(std::int32_t& lo, std::int32_t& hi, std::int32_t limit, const char* axis) {
  const std::int32_t typed_lo = lo, typed_hi = hi;
  if (lo < 0) lo = 0;
  if (lo > limit) lo = limit;
  if (hi > limit) hi = limit;
  if (hi < lo) hi = lo;
  if (lo != typed_lo || hi != typed_hi) {
    warn(std::string("the ") + axis + " bounds " + std::to_string(typed_lo) + ".." +
         std::to_string(typed_hi) + " lie outside the map; using " + std::to_string(lo) + ".." +
         std::to_string(hi));
  }
}

std::vector<OutputTarget> output_targets(const Config& config, const CompilePlan& plan) {
  std::vector<OutputTarget> outputs;
  for (const WorldOutput& f : world_outputs(config, plan.statics, plan.altitude_bitmap))
    outputs.push_back({f.path, f.what, f.where});
  if (plan.state) outputs.push_back({kWorldStateFile, "the world's state file", ""});
  return outputs;
}

// The files a compile writes. The world's files are replaced together, once
// all of them are written; the altitude bitmap of a plain compile is a
// picture, not part of them, and is put in place on its own, after them.
struct CompileOutputs {
  OutputSet world_files;
  OutputFile* index = nullptr;
  OutputFile* data = nullptr;
  OutputFile* script = nullptr;
  OutputFile* map = nullptr;
  std::optional<OutputFile> plain_bitmap;
  // The writers on the second thread: the map, then the plain bitmap.
  std::unique_ptr<JobsBeside> writers;
  // Whether the plain bitmap is one of them, still being written beside the
  // commit of the world's files.
  bool bitmap_beside_commit = false;

  CompileOutputs(const Config& config, const CompilePlan& plan) {
    if (plan.statics_files) {
      index = &world_files.add(config.statics_index_path);
      data = &world_files.add(config.statics_data_path);
    } else if (plan.script) {
      script = &world_files.add(kWorldItemScript);
    }
    if (plan.full) map = &world_files.add(config.map_path);
    if (plan.altitude_bitmap && !plan.update) plain_bitmap.emplace(kAltitudeBitmap);
  }
  bool statics_written() const { return index || script; }
};

// Writes the statics, the map and the plain altitude bitmap; returns the
// number of items written.
std::int64_t write_world(World& world, CompileOutputs& out, ExistingWorld* old,
                         const Rect& compiled, StageTimer& stages) {
  std::int64_t items = 0;
  auto write_statics = [&] {
    if (out.index)
      items = write_statics_records(world, *out.index, *out.data,
                                    old ? old->statics() : ExistingStatics{});
    else if (out.script)
      items = write_item_sections(world, *out.script);
  };
  auto write_map = [&] {
    if (!out.map) return;
    if (old)
      old->write_map(world, *out.map);
    else
      write_map_file(world, *out.map);
  };
  // After the map: the map writer may still change altitudes above 125.
  auto write_plain_bitmap = [&] {
    if (out.plain_bitmap) write_bitmap(world, *out.plain_bitmap, kBitmapAltitude);
  };
  // The statics writers take the item lists, the map writer the tiles, the
  // altitudes and the random generator: with one rectangle for both and no
  // file written in place (a FIFO's writer sets the process's SIGPIPE
  // handling), they run side by side.
  if (out.statics_written() && out.map && world.rect == compiled &&
      !out.world_files.any_in_place() &&
      !(out.plain_bitmap && out.plain_bitmap->written_in_place())) {
    stages.next("writing the statics beside the map and the bitmap");
    // The map writer's draws first: then the map's records and the bitmap's
    // pixels are fixed, and the second thread writes the map and then the
    // bitmap while this one writes the statics and then replaces the world's
    // files.
    settle_map_altitudes(world);
    std::vector<std::function<void()>> jobs = {write_map};
    if (out.plain_bitmap)
      jobs.emplace_back(
          [&world, &bitmap = *out.plain_bitmap] { write_bitmap(world, bitmap, kBitmapAltitude); });
    out.writers = std::make_unique<JobsBeside>(std::move(jobs));
    write_statics();
    out.writers->finish(1);
    out.bitmap_beside_commit = out.plain_bitmap.has_value();
    return items;
  }
  // The statics writer works on its own rectangle: the whole map when an
  // update rewrites the world-item script.
  if (out.statics_written()) {
    stages.next("writing statics");
    write_statics();
  }
  world.rect = compiled;
  if (out.map) {
    stages.next(stage_timing(TraceStage::map_writer));
    write_map();
  }
  if (out.plain_bitmap) {
    stages.next("writing the bitmap");
    write_plain_bitmap();
  }
  return items;
}

void say_path_line(const std::filesystem::path& path) {
  say(("\t" + common::path_utf8(path) + "...\n").c_str());
}

// The console lines of the files written, in the order the menu's job prints them.
void say_statics_and_map(const Config& config, const CompileOutputs& out, std::int64_t items) {
  if (out.statics_written()) {
    say_item_count(items);
    if (out.index)
      say(("Write\t" + config.statics_index_path + "...\n\t" + config.statics_data_path + "...\n")
              .c_str());
    else
      say("Write\t" + kWorldItemScript.generic_string());
  }
  if (out.map) say_path_line(config.map_path);
}

// Writes the state again once the world's files are in place, with their
// sizes and change times: a later incremental compile then sees whether they
// are still the files this compile wrote. A state written without them (this
// write failed, or an interrupt came first) makes that compile a full one.
void vouch_for_world_files(WorldState& state, const std::vector<std::filesystem::path>& files) {
  for (const std::filesystem::path& f : files)
    if (const std::optional<WorldFilePrint> print = print_world_file(f))
      state.world_files.push_back(*print);
  const std::string text = format_state(state);
  OutputFile again(kWorldStateFile);
  again.write(text.data(), text.size());
  again.commit();
}

// Puts the world's files in place. Replacing them frees the files they
// replace, which takes the file system a while: a plain bitmap still being
// written is written meanwhile (it is put in place after them, or not at all).
bool commit_world_files(CompileOutputs& out, StageTimer& stages) {
  if (!out.bitmap_beside_commit) return out.world_files.commit();
  stages.next("replacing the world's files beside the bitmap");
  const bool committed = out.world_files.commit();
  out.writers->finish(2);
  return committed;
}

void write_compile_outputs(World& world, const CompilePlan& plan, ExistingWorld* old,
                           WorldState& state, StageTimer& stages) {
  // An update writes the rectangle into the existing files: the rectangle as
  // compiled, every other cell and item as it was.
  const Rect compiled = world.rect;
  if (old && !old->restore_items(world, plan.statics)) return;

  CompileOutputs out(world.config, plan);
  const std::int64_t items = write_world(world, out, old, compiled, stages);
  say_statics_and_map(world.config, out, items);
  std::vector<std::filesystem::path> world_files;
  for (const OutputFile* f : {out.index, out.data, out.script, out.map})
    if (f) world_files.push_back(f->target());
  if (old && plan.altitude_bitmap) {
    // An update replaces the altitude bitmap with the world's files, or none of them.
    stages.next("writing the bitmap");
    say_path_line(kAltitudeBitmap);
    old->write_altitude_bitmap(world, out.world_files.add(kAltitudeBitmap), plan.full);
    world_files.push_back(kAltitudeBitmap);
  }
  // The state goes with the world's files: a world is never left with the
  // state of another compile.
  state.world_files.clear();
  const std::string text = format_state(state);
  if (plan.state) out.world_files.add(kWorldStateFile).write(text.data(), text.size());
  if (old) {
    if (!old->unchanged()) return;
    old->close_files();
  }
  if (!commit_world_files(out, stages)) return;
  if (out.plain_bitmap) {
    say_path_line(kAltitudeBitmap);
    if (out.plain_bitmap->commit()) world_files.push_back(kAltitudeBitmap);
  }
  if (plan.state) vouch_for_world_files(state, world_files);
}

}  // namespace

CompilePlan plan_compile(const CompileAnswers& answers) {
  const StaticsMode s = answers.statics;
  return {s,
          s == StaticsMode::files || s == StaticsMode::items_only,
          s == StaticsMode::script,
          s != StaticsMode::items_only,
          answers.bitmap == BitmapMode::altitude,
          answers.update,
          state_file_in_place(),
          nullptr};
}

unsigned table_use(const CompilePlan& plan) {
  return plan.full ? kEveryCompile | kFullCompile : kEveryCompile;
}

// The working rectangle the answers give, clamped into the map.
Rect answered_rect(const CompileAnswers& answers) {
  if (!answers.custom_rect) return Rect{};
  Rect r = answers.rect;
  clamp_bounds(r.min_x, r.max_x, map_width(), "x");
  clamp_bounds(r.min_y, r.max_y, map_height(), "y");
  return r;
}

// Seeds the generator, sets the working rectangle and clears it.
void prepare_world(World& world, const CompileAnswers& answers) {
  random_seed(world.rng, answers.seed, answers.draws);
  world.rect = answered_rect(answers);
  say(kSeparator);
  say("SYS|Clear Arrays...\n");
  // Grids fresh from the system are zero already; clearing them would only make
  // the system hand out every page of them.
  if (!world.untouched) clear_working_rectangle(world);
  world.untouched = false;
}

// Every output is checked before any work: none may replace an input,
// another output, a folder, the lock file or a bitmap an extraction of the
// same call writes.
bool outputs_may_be_planned(const Config& config, const CompilePlan& plan,
                            const CompileAnswers& answers) {
  const std::vector<std::filesystem::path> inputs =
      world_input_paths({}, kEveryCompile | kFullCompile);
  std::vector<OutputTarget> others = {{kWorldLockFile, "the lock file of this world", ""}};
  if (answers.extract_karte_after)
    others.push_back({kColourBitmap, "the colour bitmap of the extraction", ""});
  // The compile's own altitude bitmap is the one the extraction replaces.
  if (answers.extract_mapz_after && !plan.altitude_bitmap)
    others.push_back({kAltitudeBitmap, "the altitude bitmap of the extraction", ""});
  return outputs_may_be_written(output_targets(config, plan), inputs, others);
}

// From the bitmaps to the add-file: every stage over the working rectangle.
// A normal compile passes NoTrace; explain's replay a CellTrace.
template <typename Trace>
std::int32_t run_stages(World& world, const RuleTables& t, const CompilePlan& plan,
                        const CompileAnswers& answers, StageTimer& stages, Trace& trace,
                        const std::function<void()>& beside_loading) {
  const Rect& r = world.rect;
  const bool full = plan.full;
  say("SYS|Load karte.bmp and mapz.bmp...\n");
  stages.next(full ? stage_timing(TraceStage::coast_marking) : "loading bitmaps");
  if (plan.bitmap_region && load_bitmap_region(world, kBitmapsFolder, *plan.bitmap_region)) {
    if (full) mark_coasts(world, t.colours, trace);
    if (beside_loading) beside_loading();
  } else {
    load_bitmaps(
        world, kBitmapsFolder,
        [&] {
          if constexpr (Trace::kOn) trace.keep_painted(world.karte);
          if (full) mark_coasts(world, t.colours, trace);
        },
        [&] {
          // Conversion writes every tile and altitude of the rectangle: the
          // kernel readies their pages while karte.bmp is still being read.
          populate_pages(world.tile.column_bytes(r.min_x, r.max_x));
          populate_pages(world.z.column_bytes(r.min_x, r.max_x));
          if (beside_loading) beside_loading();
        });
  }

  say("SYS|Convert...\n");
  stages.next(stage_timing(TraceStage::conversion));
  convert_colours(world, t.colours, t.groups, trace);

  if (full) {
    // The lists of items are made from the cell sweep on; the kernel readies
    // their heads meanwhile.
    PageWarmer warm_heads(world.statics.head_bytes(r.min_x, r.max_x));
    stages.next(stage_timing(TraceStage::mountains));
    raise_mountains(world, t.mountains, t.groups, trace);
    say("SYS|Create Coast and Crossings...\n");
    stages.next(stage_timing(TraceStage::coast));
    run_cell_sweep(world, t.colours, t.coast_rules, t.texture_smooth, t.items_smooth, t.cliffs,
                   trace);
  }

  say("SYS|Process MapZ...\n");
  stages.next(stage_timing(TraceStage::altitude_merge));
  merge_altitude(world, t.mountains, trace);

  const std::int32_t item_factor = answers.item_factor ? answers.item_factor() : 100;
  say("SYS|Set Items...\n");
  stages.next(stage_timing(TraceStage::items));
  const std::string items_file = (kScriptsFolder / table_file(Table::items)).string();
  ItemLimits limits;
  if (plan.statics_files) limits.in_map = kStaticsFileRecords;
  limits.table_file = items_file;
  place_items(world, t.items, item_factor, trace, limits);

  say("SYS|Load AddFile...\n");
  stages.next(stage_timing(TraceStage::add_file));
  apply_add_file(world, kAddFile, trace);
  return item_factor;
}

template std::int32_t run_stages<NoTrace>(World&, const RuleTables&, const CompilePlan&,
                                          const CompileAnswers&, StageTimer&, NoTrace&,
                                          const std::function<void()>&);
template std::int32_t run_stages<CellTrace>(World&, const RuleTables&, const CompilePlan&,
                                            const CompileAnswers&, StageTimer&, CellTrace&,
                                            const std::function<void()>&);

bool finish_compile(World& world, const CompilePlan& plan, const CompileAnswers& answers,
                    const RuleTables& tables, ExistingWorld* old, WorldState& state,
                    StageTimer& stages) {
  // Standard error only: the console lines stay those of the menu's job.
  if (answers.warn_unnamed_colours)
    warn_unnamed_colours(picture_path(kBitmapsFolder, kColourPicture), tables);
  try {
    write_compile_outputs(world, plan, old, state, stages);
  } catch (const StaticsTooLarge& e) {
    warn(std::string(e.what()) + "; nothing is written");
    note_trouble();
    return false;
  }
  return true;
}

std::vector<OutputTarget> compile_output_targets(const Config& config,
                                                 const CompileAnswers& answers) {
  return output_targets(config, plan_compile(answers));
}

StaticsMode statics_mode_from_answer(std::int32_t answer) {
  switch (answer) {
    case 1:
      return StaticsMode::files;
    case 2:
      return StaticsMode::script;
    case 3:
      return StaticsMode::items_only;
    default:
      return StaticsMode::none;
  }
}

BitmapMode bitmap_mode_from_answer(std::int32_t answer) {
  return answer != 0 ? BitmapMode::altitude : BitmapMode::none;
}

void replay_compile(World& world, const CompileAnswers& answers, CellTrace& trace,
                    RuleTables& tables, RuleTableLines& lines) {
  const CompilePlan plan = plan_compile(answers);
  StageTimer stages("clearing");
  prepare_world(world, answers);
  stages.next("tables");
  read_config(world);
  const unsigned use = table_use(plan);
  for (const RuleTableEntry& entry : kRuleTables)
    if ((entry.use & use) && entry.read) entry.read(kScriptsFolder, tables, &lines);
  run_stages(world, tables, plan, answers, stages, trace);
  if (!plan.full) return;
  // The map writer's draws, into a copy of the map file in memory.
  stages.next("the map writer");
  const Rect& t = trace.target();
  std::vector<std::int32_t> before;
  for (int x = t.min_x; x < t.max_x; ++x)
    for (int y = t.min_y; y < t.max_y; ++y) before.push_back(world.z.get(x, y));
  ZeroedArray<std::uint8_t> image(map_file_bytes());
  write_map_rect(world, std::span<std::uint8_t>(image.data(), map_file_bytes()));
  std::size_t i = 0;
  for (int x = t.min_x; x < t.max_x; ++x)
    for (int y = t.min_y; y < t.max_y; ++y, ++i)
      if (world.z.get(x, y) != before[i])
        trace.add({TraceStage::map_writer,
                   x,
                   y,
                   {},
                   {},
                   "altitude " + std::to_string(before[i]) + " above " +
                       std::to_string(kMapTopAltitude) + ": " +
                       trace_drawn(world.z.get(x, y), 120, kMapTopAltitude)});
}

namespace {

void compile_job(World& world, const CompileAnswers& answers, std::optional<WorldState> inputs) {
  const std::unique_ptr<WorldLock> lock = lock_world(answers.wait_for_lock);
  if (!lock) return;
  const CompilePlan plan = plan_compile(answers);
  StageTimer stages("clearing");
  prepare_world(world, answers);

  // The inputs' fingerprints before any is read: an input saved during the
  // compile is then seen as changed by the next incremental one.
  WorldState state = inputs ? std::move(*inputs) : print_inputs();
  say("SYS|Load external Data...\n");
  stages.next("tables");
  read_config(world);
  if (!outputs_may_be_planned(world.config, plan, answers)) return;
  const RuleTables tables = read_rule_tables(kScriptsFolder, table_use(plan));
  if (compile_after_tables_for_tests) compile_after_tables_for_tests();

  std::optional<ExistingWorld> old;
  if (plan.update) {
    stages.next("existing files");
    old = ExistingWorld::read(world, plan.statics, answers.bitmap);
    if (!old) return;
  }

  const Rect rect = world.rect;
  NoTrace no_trace;
  // The unnamed colours are counted in karte.bmp itself: on the thread that
  // reads mapz.bmp, which is done long before karte.bmp is.
  CompileAnswers later = answers;
  later.warn_unnamed_colours = false;
  const std::int32_t factor = run_stages(world, tables, plan, answers, stages, no_trace, [&] {
    if (answers.warn_unnamed_colours)
      warn_unnamed_colours(picture_path(kBitmapsFolder, kColourPicture), tables);
  });
  settings_into_state(answers, answers.draws == DrawMode::local, factor, rect, state);
  if (!finish_compile(world, plan, later, tables, old ? &*old : nullptr, state, stages)) return;
  say("Done\n");
}

}  // namespace

void run_compile_job(World& world, const CompileAnswers& answers) {
  compile_job(world, answers, std::nullopt);
}

void run_compile_job(World& world, const CompileAnswers& answers, WorldState inputs) {
  compile_job(world, answers, std::move(inputs));
}

}  // namespace terravel
