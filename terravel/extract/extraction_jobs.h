#pragma once

#include "core/world.h"

namespace terravel {

// Menu row 2: reads the map file and writes bmp/karte_xxl.bmp in colour mode.
void run_colour_extraction_job(World& world);

// Menu row 3: reads the map file and writes bmp/mapz_xxl.bmp in altitude mode.
void run_altitude_extraction_job(World& world);

}  // namespace terravel
