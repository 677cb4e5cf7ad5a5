#include "app/compile/world_lock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app/world/world_folder.h"
#include "core/errors.h"

namespace terravel {

namespace {

std::string holder_text(std::optional<std::uint64_t> holder) {
  return holder ? "process " + std::to_string(*holder) : std::string("another process");
}

// Whether the lock file we locked is still the one beside config.dat: the
// compile that held it before removes it as it finishes.
bool still_named(const common::File& lock) {
  common::FileStatus mine, named;
  return !lock.status(mine) && !common::file_status(kWorldLockFile, named) &&
         mine.identity == named.identity;
}

// Takes the lock on the lock file as it lies now; false with `error` set when
// another compile holds it and `wait` is false.
bool take_lock(common::File& lock, bool wait, bool& said_waiting, std::error_code& error) {
  error = common::lock_file(lock, false);
  if (error != std::errc::resource_unavailable_try_again) return !error;
  const std::string holder = holder_text(common::lock_holder(lock));
  if (!wait) {
    warn("this world is being compiled by " + holder + " (it holds " + kWorldLockFile.string() +
         "); wait for it to end, or run compile with --wait");
    return false;
  }
  if (!std::exchange(said_waiting, true))
    warn("waiting for " + holder + " to finish compiling this world (it holds " +
         kWorldLockFile.string() + ")");
  error = common::lock_file(lock, true);
  return !error;
}

}  // namespace

WorldLock::~WorldLock() {
  if (!held) return;
  common::forget_on_interrupt(slot);
  common::remove_file(kWorldLockFile);  // still held: nobody can take it meanwhile
}

std::unique_ptr<WorldLock> lock_world(bool wait) {
  auto lock = std::make_unique<WorldLock>();
  bool said_waiting = false;
  for (;;) {
    if (const std::error_code error = lock->file.open_or_create(kWorldLockFile)) {
      warn("cannot take the lock of this world: " + kWorldLockFile.string() + ": " +
           error.message() + "; compiling without it");
      return std::make_unique<WorldLock>();
    }
    std::error_code error;
    if (!take_lock(lock->file, wait, said_waiting, error)) {
      if (error != std::errc::resource_unavailable_try_again)
        warn("cannot take the lock of this world: " + kWorldLockFile.string() + ": " +
             error.message());
      note_trouble();
      return nullptr;
    }
    if (still_named(lock->file)) break;
  }
  lock->held = true;
  lock->slot = common::remove_on_interrupt(kWorldLockFile.string());
  return lock;
}

}  // namespace terravel
