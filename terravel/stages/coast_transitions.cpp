// Placeholder until this unit is written.
#include "stages/coast_transitions.h"

namespace terravel {

CoastRules read_coast_rules(const std::filesystem::path&) { return {}; }

}  // namespace terravel
