/*
 * Lists what a compile reads and what it writes, from the fixed names in the header and the paths
 * a Config holds. Inputs come out in one fixed order, and world_input_paths is that same list
 * reduced to its paths. Outputs depend on the statics mode and the bitmap answer.
 */
#include "app/world/world_folder.h"

#include "core/config.h"
#include "stages/bitmaps.h"

namespace terravel {

namespace fs = std::filesystem;

std::vector<WorldInput> world_inputs(const fs::path& folder, unsigned table_uses) {
  std::vector<WorldInput> inputs;
  // The stem is stored as a view; it stays valid because kPictures refers to string literals.
  for (std::string_view stem : kPictures)
    for (fs::path& p : picture_candidates(folder / kBitmapsFolder, stem))
      inputs.push_back({std::move(p), WorldInputKind::picture, stem});
  // These three are listed whether or not they exist, so a caller must expect paths with no file
  // behind them.
  inputs.push_back({folder / kConfigFile, WorldInputKind::config, {}});
  inputs.push_back({folder / kWorldSettingsFile, WorldInputKind::settings, {}});
  inputs.push_back({folder / kAddFile, WorldInputKind::add_file, {}});
  for (fs::path& p : table_paths(folder / kScriptsFolder, table_uses))
    inputs.push_back({std::move(p), WorldInputKind::table, {}});
  return inputs;
}

std::vector<fs::path> world_input_paths(const fs::path& folder, unsigned table_uses) {
  std::vector<fs::path> paths;
  for (WorldInput& input : world_inputs(folder, table_uses)) paths.push_back(std::move(input.path));
  return paths;
}

std::vector<WorldOutput> world_outputs(const Config& config, StaticsMode statics,
                                       bool altitude_bitmap) {
  std::vector<WorldOutput> files;
  if (statics == StaticsMode::files || statics == StaticsMode::items_only) {
    files.push_back({config.statics_index_path, WorldOutputKind::statics_index,
                     "the statics index file", kStaticsIndexLine});
    files.push_back({config.statics_data_path, WorldOutputKind::statics_data,
                     "the statics data file", kStaticsDataLine});
  } else if (statics == StaticsMode::script) {
    files.push_back({kWorldItemScript, WorldOutputKind::script, "the world-item script", ""});
  }
  // With the bitmap on, files gives index, data, map, bitmap; script gives script, map, bitmap;
  // items_only gives index, data, bitmap.
  if (statics != StaticsMode::items_only)
    files.push_back({config.map_path, WorldOutputKind::map, "the map file", kMapLine});
  if (altitude_bitmap)
    files.push_back({kAltitudeBitmap, WorldOutputKind::altitude_bitmap, "the altitude bitmap", ""});
  return files;
}

}  // namespace terravel
