// Placeholder until this unit is written.
#include "stages/cell_sweep.h"

namespace terravel {

void run_cell_sweep(World&, const ColourTables&, const CoastRules&, const TextureSmoothRules&,
                    const ItemsSmoothRules&, const CliffTable&) {}

}  // namespace terravel
