#pragma once

// The phases a compile is made of, shared by the compile job, explain's
// replay of it and the windowed compile of compile --incremental: plan the
// outputs, prepare the world, check the outputs, run the stages, write.

#include <cstdint>
#include <functional>

#include "app/compile/world_state.h"
#include "app/compile/world_update.h"
#include "app/world/jobs.h"
#include "core/progress.h"
#include "core/world.h"
#include "scripts/tables.h"
#include "stages/trace.h"

namespace terravel {

// What the answers ask of a compile, decided once.
struct CompilePlan {
  StaticsMode statics;
  bool statics_files;    // the statics index and data files
  bool script;           // statics.wsc
  bool full;             // every stage runs and the map file is written
  bool altitude_bitmap;  // bmp/mapz_xxl.bmp
  bool update;
  bool state;  // .terravel-made
  // Where set, the bitmaps are loaded over this part of the map only and the
  // cells of the working rectangle are coast-marked (the windowed compile).
  const Rect* bitmap_region = nullptr;
};

CompilePlan plan_compile(const CompileAnswers& answers);

// The uses of the rule tables a compile of `plan` reads.
unsigned table_use(const CompilePlan& plan);

// The working rectangle the answers give, clamped into the map (with a
// warning when a typed bound had to move).
Rect answered_rect(const CompileAnswers& answers);

// Seeds the generator, sets the working rectangle and clears it.
void prepare_world(World& world, const CompileAnswers& answers);

// Every output is checked before any work: none may replace an input,
// another output, a folder, the lock file or a bitmap an extraction of the
// same call writes.
bool outputs_may_be_planned(const Config& config, const CompilePlan& plan,
                            const CompileAnswers& answers);

// From the bitmaps to the add-file: every stage over the working rectangle;
// returns the item factor used. A normal compile passes NoTrace; explain's
// replay a CellTrace (the two instantiations there are). `beside_loading`, if
// given, runs on the thread that reads mapz.bmp once it is read.
template <typename Trace>
std::int32_t run_stages(World& world, const RuleTables& t, const CompilePlan& plan,
                        const CompileAnswers& answers, StageTimer& stages, Trace& trace,
                        const std::function<void()>& beside_loading = {});

// After the stages: the unnamed colours' warning when asked for, then the
// world's files and the state written (into `old` for an update). False,
// with the run troubled, when the statics do not fit their files.
bool finish_compile(World& world, const CompilePlan& plan, const CompileAnswers& answers,
                    const RuleTables& tables, ExistingWorld* old, WorldState& state,
                    StageTimer& stages);

// The compile job with the inputs' fingerprints taken already: compile
// --incremental took them before it looked at what changed.
void run_compile_job(World& world, const CompileAnswers& answers, WorldState inputs);

}  // namespace terravel
