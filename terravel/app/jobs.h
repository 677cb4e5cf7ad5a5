#pragma once

#include <cstdint>
#include <functional>

#include "core/world.h"
#include "scripts/colour_tokens.h"

namespace terravel {

// The answers of a compile job. The menu fills them from its prompts, the
// command line from its flags.
struct CompileAnswers {
  std::uint32_t seed = 0;
  std::int32_t statics_mode = 1;   // 1 statics files, 2 world-item script, 3 items only, else none
  std::int32_t bitmap_answer = 0;  // anything but 0 writes bmp/mapz_xxl.bmp
  bool custom_rect = false;        // false: the whole map
  Rect rect;                       // as typed; the job clamps it into the map
  // Write the rectangle into the existing files that config.dat names (and
  // statics.wsc, bmp/mapz_xxl.bmp) instead of writing them anew: every cell
  // outside the rectangle keeps what those files hold.
  bool update = false;
  // The item factor. The menu asks for it only when item placement is reached,
  // so it is a callback rather than a value.
  std::function<std::int32_t()> item_factor;
};

// Menu row 1: reads every rule table, runs the stages over the working
// rectangle and writes the requested outputs.
void run_compile_job(World& world, const CompileAnswers& answers);

// The seed of a compile: TERRAVEL_SEED when it holds a decimal number, else
// the clock.
std::uint32_t compile_seed();

// Reads a seed written as a decimal number (wrapping into 32 bits); false if
// `text` is not one.
bool parse_seed(const char* text, std::uint32_t& seed);

// The token table and coast colours of this process. A colour extraction job
// fills them; an altitude extraction job later in the same run reads the map
// through them (all zeros when no colour job ran before).
ColourTokens& colour_tokens();

// Menu row 2: builds the token table from the rule tables in scripts/, reads
// the map file that config.dat names, mends coasts and writes
// bmp/karte_xxl.bmp in colour mode.
void run_colour_extraction_job(World& world);

// Menu row 3: reads the map file that config.dat names and writes
// bmp/mapz_xxl.bmp in altitude mode.
void run_altitude_extraction_job(World& world);

}  // namespace terravel
