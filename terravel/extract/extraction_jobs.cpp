// Placeholder until this unit is written.
#include "extract/extraction_jobs.h"

namespace terravel {

void run_colour_extraction_job(World&) {}
void run_altitude_extraction_job(World&) {}

}  // namespace terravel
