#pragma once

#include "core/world.h"
#include "extract/token_table.h"

namespace terravel {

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
