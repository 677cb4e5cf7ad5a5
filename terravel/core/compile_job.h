#pragma once

#include "core/world.h"

namespace terravel {

// Menu row 1: asks its questions, reads every rule table, runs the stages over
// the working rectangle and writes the requested outputs.
void run_compile_job(World& world);

// The seed of a compile: TERRAVEL_SEED when it holds a decimal number, else
// the clock.
std::uint32_t compile_seed();

}  // namespace terravel
