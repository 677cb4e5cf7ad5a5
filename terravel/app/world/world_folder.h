#pragma once

// The world folder: every fixed name in it, the files a world is compiled
// from and the files a compile writes. Paths are relative to the folder (a
// job runs in it); the lists take the folder for commands that look at a
// world from outside (diff). The map file and the two statics files are
// named by config.dat; everything else has its fixed place here.

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/world/jobs.h"
#include "core/world.h"
#include "scripts/tables.h"

namespace terravel {

inline const std::filesystem::path kConfigFile = "config.dat";
inline const std::filesystem::path kScriptsFolder = "scripts";  // the rule tables
inline const std::filesystem::path kBitmapsFolder = "bmp";      // the pictures
// The painted pictures, each STEM.bmp or STEM.png in the bitmaps folder
// (picture_candidates, picture_path).
inline constexpr std::string_view kColourPicture = "karte";
inline constexpr std::string_view kAltitudePicture = "mapz";
inline constexpr std::array<std::string_view, 2> kPictures = {kColourPicture, kAltitudePicture};
inline const std::filesystem::path kAddFile = "addfiles/addfile.dat";
// The statics written as a world-item script (statics mode 2).
inline const std::filesystem::path kWorldItemScript = "statics.wsc";
// What the extractions write; the compile writes the altitude bitmap too.
inline const std::filesystem::path kColourBitmap = kBitmapsFolder / "karte_xxl.bmp";
inline const std::filesystem::path kAltitudeBitmap = kBitmapsFolder / "mapz_xxl.bmp";
// The world's own files of this program: its settings, the state of its last
// compile, the lock a compile holds and the palette `new` writes.
inline const std::filesystem::path kWorldSettingsFile = "terravel-settings.txt";
inline const std::filesystem::path kWorldStateFile = ".terravel-made";
inline const std::filesystem::path kWorldLockFile = ".terravel-busy";
inline constexpr std::string_view kPaletteStem = "palette";  // palette.gpl, .act, .txt

// Every use of the rule tables: all of them.
inline constexpr unsigned kEveryTableUse = kEveryCompile | kFullCompile | kColourExtraction;

// One file a world is compiled from.
enum class WorldInputKind { picture, config, settings, add_file, table };
struct WorldInput {
  std::filesystem::path path;
  WorldInputKind kind;
  std::string_view picture;  // the picture's stem, for kind picture
};

// The inputs of the world in `folder`: both candidates of each picture, then
// config.dat, the settings file, the add-file and the rule tables of
// `table_uses`, in the order of the list of tables. Watch watches them all;
// a compile's outputs may replace none of them; the state file fingerprints
// each but the settings file, whose settings it records instead.
std::vector<WorldInput> world_inputs(const std::filesystem::path& folder = {},
                                     unsigned table_uses = kEveryTableUse);
std::vector<std::filesystem::path> world_input_paths(const std::filesystem::path& folder = {},
                                                     unsigned table_uses = kEveryTableUse);

// One of the world's files a compile writes.
enum class WorldOutputKind { statics_index, statics_data, script, map, altitude_bitmap };
struct WorldOutput {
  std::filesystem::path path;
  WorldOutputKind kind;
  const char* what;   // "the map file", for messages
  const char* where;  // "config.dat line 2", or "" for a fixed name
};

// The world's files a compile with these answers writes, in the order it
// writes them: the statics files or the world-item script, the map file
// (unless statics mode 3) and the altitude bitmap. The state file is the
// compile's record of them and not one of them.
std::vector<WorldOutput> world_outputs(const Config& config, StaticsMode statics,
                                       bool altitude_bitmap);

}  // namespace terravel
