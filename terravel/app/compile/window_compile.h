#pragma once

// The compile of compile --incremental for an edit of the bitmaps: the stages
// over a window of the map around the edit, then the cells that can differ
// written into the world's files.

#include <functional>

#include "app/compile/edit_reach.h"
#include "app/compile/world_state.h"
#include "app/world/jobs.h"
#include "core/world.h"

namespace terravel {

// The judge's verdict on `window`: the rectangle to write, or (not enough)
// the larger window to compile instead; `whole` when that is the whole of
// the compiled rectangle.
struct WindowStep {
  bool enough = false;
  Rect written{0, 0, 0, 0};
  Rect next;
  bool whole = false;
};
// `reach` is built once from the rule tables, before the first window.
using JudgeWindow =
    std::function<WindowStep(const World& world, const ReachRules& reach, const Rect& window)>;

struct WindowedCompile {
  bool wrote = false;  // the world's files were replaced
  // The window the judge asked for is the whole of the compiled rectangle:
  // no stage ran and nothing was written; the caller compiles the world whole.
  bool whole = false;
  // The world's files cannot be read (missing or damaged): nothing was done,
  // and standard error says a full compile follows.
  bool unusable_files = false;
  Rect window{0, 0, 0, 0};
  Rect written{0, 0, 0, 0};
  int windows = 0;  // the windows compiled
};

// Takes the world's lock, reads config.dat and the tables, then finds the
// window before any stage runs: the colours the judge reads (the pictures
// over the window and its reach, with their coast bands and mountain tops
// painted) are made over `first` and the judge asked, over larger windows
// until one is enough. Where the judge asks for the whole of the compiled
// rectangle, nothing more is done (`whole`: a fresh `world` is left fresh). Otherwise the world's
// files are read and checked (as a region update does) and the stages run once over the window
// found. Every cell of a window is compiled with its real coordinates, so it draws what a compile
// of the whole of `answers`' rectangle draws there. The rectangle the judge
// gives is written into the world's files (every other cell keeps its
// bytes), with the state file of a compile of the whole rectangle; `inputs`
// are the fingerprints of the inputs, taken before the caller looked at what
// changed. A fault is on standard error and the run troubled.
WindowedCompile run_windowed_compile(World& world, const CompileAnswers& answers, WorldState inputs,
                                     const Rect& first, const JudgeWindow& judge);

}  // namespace terravel
