#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/world.h"

namespace terravel::testing {

// A fresh world on the heap (the grids are large; untouched parts cost nothing).
std::unique_ptr<World> make_world();

// A temporary folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }
  // Writes a file below the folder, creating its folders.
  std::filesystem::path write(const std::filesystem::path& rel, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// Changes the working directory for the life of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();

 private:
  std::filesystem::path old_;
};

// A state file's text without its lines on the world's files, whose change
// times differ from one compile to the next.
std::string state_without_world_files(const std::string& text);

// The items of a cell's list, in list order.
std::vector<StaticItem> items_of(const StaticStore& store, int x, int y);

// Writes tile and altitude of cell (x, y) into a map file image held in memory.
void put_map_cell(std::string& map, int x, int y, int tile, int z);

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file);
std::string read_text(const std::filesystem::path& file);
// The names in a folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& dir);

// Writes a 24-bit bottom-up bitmap; pixels[y][x] holds 0x00RRGGBB.
void write_bmp24(const std::filesystem::path& file,
                 const std::vector<std::vector<std::uint32_t>>& pixels);

// The worldgen tool, built next to terravel.
std::filesystem::path worldgen_binary();

// Sets (or, with nullptr, removes) a variable of this process's environment.
void set_environment(const char* name, const char* value);

// Runs worldgen with `args` (quoted as for the shell), its output dropped; its exit status.
int run_worldgen(const std::string& args);

// Copies the committed part of the example world (config.dat, scripts/, addfiles/) into `to`.
void copy_example_world(const std::filesystem::path& to);

struct RunResult {
  int status = 0;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the terravel program in `dir` with `input` on standard input and the
// environment variable TERRAVEL_SEED set to `seed` (unless empty). The status
// of a process ended by a signal is 128 + the signal's number, as a shell
// shows it.
RunResult run_terravel(const std::filesystem::path& dir, const std::string& input,
                       const std::string& seed = "1");

// The same with command-line arguments.
RunResult run_terravel_with_args(const std::filesystem::path& dir,
                                 const std::vector<std::string>& args,
                                 const std::string& input = "", const std::string& seed = "1");

// Either, started in the background: finish() waits for the process.
class RunningTerravel {
 public:
  RunningTerravel(const std::filesystem::path& dir, const std::string& input,
                  const std::string& seed = "1", const std::vector<std::string>& args = {});
  pid_t pid() const { return pid_; }
  RunResult finish();

 private:
  TempDir io_;
  pid_t pid_ = -1;
  void* process_ = nullptr;  // Windows: the process's handle
};

}  // namespace terravel::testing
