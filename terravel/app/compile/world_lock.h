#pragma once

// The lock of a world. Two compiles of one world at once would each replace
// the world's files with their own rectangle and lose the other's: a compile
// holds the lock of the world, an advisory lock on an empty file beside
// config.dat, from its start to the end of its job, and removes the file
// before it lets go of it.

#include <memory>

#include "common/platform.h"

namespace terravel {

// The lock of a world while a job holds it.
class WorldLock {
 public:
  WorldLock() = default;
  WorldLock(const WorldLock&) = delete;
  WorldLock& operator=(const WorldLock&) = delete;
  ~WorldLock();
  common::File file;
  bool held = false;
  int slot = -1;
};

// Takes the lock of the world in the current folder; nothing when another
// compile holds it and `wait` is false (the run is then troubled). A folder
// that cannot take the lock file is compiled without it, with a warning.
std::unique_ptr<WorldLock> lock_world(bool wait);

}  // namespace terravel
