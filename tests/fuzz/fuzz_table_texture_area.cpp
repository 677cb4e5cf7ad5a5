// texture_area.txt: the texture groups, and picking tiles from them.

#include "core/random.h"
#include "scripts/texture_groups.h"
#include "terravel_fuzz.h"

// Parses the groups, checks each tile count against its bounds, then picks from each group by id
// and by pointer. A count of 0 passes the check, so both picks also meet empty groups.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::run_reader([&] {
    const terravel::TextureGroups groups =
        terravel::read_texture_groups(fuzz::table_text("scripts/texture_area.txt", data, size));
    terravel::Random rng;
    for (const terravel::TextureGroup& group : groups.groups) {
      FUZZ_CHECK(group.count >= 0 && group.count <= terravel::kMaxGroupTiles);
      terravel::pick_group_tile(groups, group.id, rng);
      terravel::pick_tile(&group, rng);
    }
  });
  return 0;
}
