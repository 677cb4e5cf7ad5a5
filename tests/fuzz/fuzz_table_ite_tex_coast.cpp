// ite_tex_coast.txt: the coast transition rules and their index.

#include "scripts/coast_rules.h"
#include "stages/coast_transitions.h"
#include "terravel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::run_reader([&] {
    const terravel::CoastRules rules =
        terravel::read_coast_rules(fuzz::table_text("scripts/ite_tex_coast.txt", data, size));
    // Each rule's own colour also stands in the coast list, so the index
    // entries carry positions.
    std::vector<terravel::ColorRule> coast;
    for (const terravel::CoastRule& rule : rules)
      coast.push_back({static_cast<std::uint32_t>(rule.own_colour), 0, 0, 0});
    const terravel::CoastTransitions job(rules, coast);
  });
  return 0;
}
