// Placeholder until this unit is written.
#include "output/statics_files.h"

namespace terravel {

void write_statics_files(World&) {}

}  // namespace terravel
