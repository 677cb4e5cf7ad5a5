// The platform interface on POSIX systems (Linux first: huge pages, page
// population and getrandom are used where the system has them).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>

#include "common/platform.h"

namespace common {

namespace {

// Carries out the programs' requests to the system with POSIX calls and turns failures into error
// codes in the generic category, so callers can compare them with std::errc. Most calls report
// through errno, which must be read before another call can overwrite it. A File owns one
// descriptor, and its reads and writes loop until the whole size is done, the file ends or the
// system fails. Interrupt cleanup shares a fixed slot table and atomic flags between ordinary code
// and the signal handler. InterruptHold counts holds and hands an interrupt that came meanwhile to
// the last one to end.
std::error_code last_error() { return {errno, std::generic_category()}; }

// The interface keeps the handle as an intptr_t to name no system type. Here it holds a plain
// descriptor, and -1 (kClosed) stays -1, which system calls refuse with EBADF.
int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

// --- Memory ----------------------------------------------------------------

void* allocate_pages(std::size_t bytes) {
  // mmap refuses a length of zero, so this case gets the same answer as memory that cannot be had.
  if (bytes == 0) return nullptr;
  // Anonymous private pages read as zero and take up memory only once they are written to.
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  ::madvise(p, bytes, MADV_HUGEPAGE);  // a hint; without it the memory works the same
#endif
  return p;
}

// `bytes` must be the size given to allocate_pages, since munmap unmaps just the range it is told.
// A null start is accepted, so a failed allocation may be released too.
void release_pages(void* start, std::size_t bytes) {
  if (start) ::munmap(start, bytes);
}

void populate_pages(std::span<std::byte> memory) {
#ifndef MADV_POPULATE_WRITE
  // Headers may be older than the running kernel, so the value is supplied here. A kernel that
  // does not know it makes madvise fail, and the ignored result leaves the memory as it was.
  constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14
#endif
  // Whole pages only: the range is part of a larger mapping.
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(memory.data());
  // Rounds the start up and the end down to page borders. With 4096-byte pages, 10000 bytes from
  // address 5000 end at 15000: from is 8192 and to is 12288, so one page is populated. A range
  // that holds no whole page gives from >= to and is skipped.
  const auto from = (begin + page - 1) / page * page;
  const auto to = (begin + memory.size()) / page * page;
  if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

// --- Random bytes ----------------------------------------------------------

void random_bytes(std::span<std::uint8_t> out) {
  // Both an error and a count short of the full size go on to the code below, which then fills the
  // whole span anew.
  if (::getrandom(out.data(), out.size(), GRND_NONBLOCK) == static_cast<ssize_t>(out.size()))
    return;
  // No entropy yet (early boot): the clock and the process id still make
  // bytes nobody can know in advance with certainty.
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  std::uint64_t v = static_cast<std::uint64_t>(ts.tv_nsec) * 6364136223846793005ull ^
                    static_cast<std::uint64_t>(::getpid()) << 32 ^
                    static_cast<std::uint64_t>(ts.tv_sec);
  for (std::uint8_t& b : out) {
    v = v * 6364136223846793005ull + 1442695040888963407ull;
    // Takes the top byte of the state: in a generator that works modulo 2^64 the low bits repeat
    // after short periods.
    b = static_cast<std::uint8_t>(v >> 56);
  }
}

// --- Process ---------------------------------------------------------------

namespace {

// For example, 2 s and 500000 us give 2.5.
double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

ProcessTimes process_times() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // Adds minor faults (served from memory) and major ones (served from disk), as page_faults
  // counts both.
  return {
      seconds_of(usage.ru_utime), seconds_of(usage.ru_stime),
      static_cast<std::uint64_t>(usage.ru_minflt) + static_cast<std::uint64_t>(usage.ru_majflt)};
}

std::uint64_t peak_memory_bytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

// A POSIX path is a string of bytes, so this and path_utf8 pass them through unchanged, and text
// that is not UTF-8 survives the round trip.
std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

std::string path_utf8(const std::filesystem::path& path) { return path.native(); }

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// The working folder belongs to the whole process: relative paths used later on any thread start
// from the new one.
std::error_code change_working_folder(const std::filesystem::path& folder) {
  return ::chdir(folder.c_str()) == 0 ? std::error_code() : last_error();
}

std::error_code open_in_browser(const std::string& url) {
  char opener[] = "xdg-open";
  // argv needs writable strings, hence the copies. The URL is a single element of argv and no
  // shell parses it.
  std::string argument = url;
  char* argv[] = {opener, argument.data(), nullptr};
  pid_t child = 0;
  // posix_spawnp returns the error number itself and need not set errno, so last_error() would not
  // do here.
  if (const int error = ::posix_spawnp(&child, opener, nullptr, nullptr, argv, environ))
    return {error, std::generic_category()};
  // Reaped beside the program, so that it leaves no zombie behind.
  std::thread([child] {
    int status = 0;
    // A signal may interrupt the wait, which is then taken up again. The thread holds its own copy
    // of the child's id, as this function has returned by then.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

// --- Files -----------------------------------------------------------------

namespace {

// Shared by file_status (by path) and File::status (by descriptor), so identities obtained either
// way can be compared. A kind not listed below keeps the default, FileKind::other.
FileStatus status_of(const struct stat& st) {
  FileStatus s;
  if (S_ISREG(st.st_mode))
    s.kind = FileKind::regular;
  else if (S_ISDIR(st.st_mode))
    s.kind = FileKind::folder;
  else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
    s.kind = FileKind::device;
  else if (S_ISFIFO(st.st_mode))
    s.kind = FileKind::fifo;
  else if (S_ISSOCK(st.st_mode))
    s.kind = FileKind::socket;
  s.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.owner = static_cast<std::uint32_t>(st.st_uid);
  s.group = static_cast<std::uint32_t>(st.st_gid);
  // Keeps the nine access bits and the set-user-ID, set-group-ID and sticky bits, and drops the
  // file type bits.
  s.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  // Uses ctime, which the system updates itself, rather than mtime, which a program can set to any
  // value. A time of 2 s and 5 ns becomes 2000000005.
  s.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  return s;
}

}  // namespace

// On failure `status` keeps what it held. A symbolic link whose target is gone counts as nothing
// lying there, because stat follows links.
std::error_code file_status(const std::filesystem::path& path, FileStatus& status) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return last_error();
  status = status_of(st);
  return {};
}

std::optional<std::filesystem::path> link_target(const std::filesystem::path& path) {
  struct stat st;
  // lstat looks at the link itself; stat would report on the file it leads to.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  // Some links, such as those under /proc, report size 0, and 255 bytes are allowed for these. A
  // target of 11 bytes gets a buffer of 12.
  std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
  const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
  if (n < 0) return std::nullopt;
  // readlink writes no terminating zero and returns the length, so the string is cut to exactly
  // that.
  link.resize(static_cast<std::size_t>(n));
  return std::filesystem::path(link);
}

std::error_code check_writable(const std::filesystem::path& path) {
  return ::access(path.c_str(), W_OK) == 0 ? std::error_code() : last_error();
}

// A rename replaces any file of a folder it may write to.
std::error_code check_replaceable(const std::filesystem::path&) { return {}; }

// Adding or removing a name in a folder takes write permission and search (execute) permission
// together.
std::error_code check_folder_writable(const std::filesystem::path& folder) {
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? std::error_code() : last_error();
}

// rename swaps the name atomically, so others see either the old file or the new one. Both paths
// must lie on the same file system; otherwise it fails with EXDEV.
std::error_code rename_replacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : last_error();
}

// The result is dropped, so neither a missing file nor any other failure reaches the caller.
void remove_file(const std::filesystem::path& path) { ::unlink(path.c_str()); }

// link fails with EEXIST rather than replace a file at `to`, and both names must be on one file
// system.
std::error_code link_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::link(from.c_str(), to.c_str()) == 0 ? std::error_code() : last_error();
}

namespace {

// "12" -> 12; nothing for an empty name, a name with anything but digits or
// a number past what a descriptor can be.
std::optional<int> descriptor_number(const std::string& name) {
  // Nine digits reach at most 999999999, which fits an int, so the sum below cannot overflow.
  if (name.empty() || name.size() > 9) return std::nullopt;
  int n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::optional<int> open_file_named_by(const std::filesystem::path& path) {
  // /dev/stdout leads to /proc/self/fd/1, /dev/fd to /proc/self/fd, and
  // /proc/self to /proc/PID: the folder, its links followed, tells.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
  if (error || !absolute.has_filename()) return std::nullopt;
  const std::filesystem::path folder =
      std::filesystem::weakly_canonical(absolute.parent_path(), error);
  if (error) return std::nullopt;
  const std::string own = "/proc/" + std::to_string(::getpid());
  const std::string f = folder.string();
  // Threads see the same descriptors under /proc/PID/task/TID/fd, so that folder counts as well as
  // /proc/PID/fd.
  const bool fd_folder = f == own + "/fd" || (f.starts_with(own + "/task/") && f.ends_with("/fd"));
  return fd_folder ? descriptor_number(absolute.filename().string()) : std::nullopt;
}

// --- Processes -------------------------------------------------------------

std::uint64_t process_id() { return static_cast<std::uint64_t>(::getpid()); }

bool process_running(std::uint64_t id) {
  // To kill, 0 and negative ids mean process groups. Zero is refused here, and so is an id past
  // the largest pid_t, which the cast could turn negative.
  if (id == 0 || id > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) return false;
  // Signal 0 delivers nothing and only checks that the process exists. EPERM means that it exists
  // but belongs to someone else.
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

File::~File() {
  if (is_open()) ::close(fd_of(handle_));
}

// The source is left at kClosed, so exactly one of the two objects closes the descriptor.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)), fifo_(other.fifo_) {}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-assignment would close the descriptor it is meant to keep.
  if (this != &other) {
    if (is_open()) ::close(fd_of(handle_));
    handle_ = std::exchange(other.handle_, kClosed);
    fifo_ = other.fifo_;
  }
  return *this;
}

namespace {

// Closes what the handle held, then opens with O_CLOEXEC so that programs started later, such as
// the browser opener, do not inherit the descriptor. A failed open stores -1, which equals
// kClosed, so the File then counts as not open.
std::error_code open_into(std::intptr_t& handle, const std::filesystem::path& path, int flags,
                          mode_t mode = 0) {
  if (handle >= 0) ::close(fd_of(handle));
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  handle = fd;
  return fd < 0 ? last_error() : std::error_code();
}

}  // namespace

std::error_code File::open_to_read(const std::filesystem::path& path) {
  fifo_ = false;
  return open_into(handle_, path, O_RDONLY);
}

std::error_code File::open_to_read_at_once(const std::filesystem::path& path) {
  fifo_ = false;
  return open_into(handle_, path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
}

std::error_code File::open_to_write(const std::filesystem::path& path) {
  const std::error_code error = open_into(handle_, path, O_WRONLY | O_NOCTTY);
  struct stat st;
  // Remembered because write() must guard against SIGPIPE on a FIFO. It is set only after a
  // successful open.
  fifo_ = !error && ::fstat(fd_of(handle_), &st) == 0 && S_ISFIFO(st.st_mode);
  return error;
}

std::error_code File::create_new(const std::filesystem::path& path, bool owner_only) {
  fifo_ = false;
  // O_EXCL makes the check and the creation one step, so two processes cannot both create the
  // file. The mode is still narrowed by the process's mask.
  return open_into(handle_, path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                   owner_only ? 0600 : 0666);
}

std::error_code File::open_or_create(const std::filesystem::path& path) {
  fifo_ = false;
  return open_into(handle_, path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY, 0644);
}

std::error_code File::open_open_file(int number) {
  if (is_open()) ::close(fd_of(handle_));
  // The duplicate shares the file offset with `number`, yet closing it leaves `number` open. It
  // takes the lowest free descriptor.
  const int fd = ::fcntl(number, F_DUPFD_CLOEXEC, 0);
  handle_ = fd;
  if (fd < 0) return last_error();
  struct stat st;
  fifo_ = ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
  return {};
}

std::error_code File::status(FileStatus& status) const {
  struct stat st;
  if (::fstat(fd_of(handle_), &st) != 0) return last_error();
  status = status_of(st);
  return {};
}

// A single read may return less than asked, as on a pipe, so it goes on until `size` bytes are
// there. At the end of the file `bytes` is short and `error` empty; on a failure `bytes` still
// counts what came before it.
ReadResult File::read(void* to, std::size_t size) {
  ReadResult r;
  auto* bytes = static_cast<std::uint8_t*>(to);
  while (r.bytes < size) {
    const ssize_t got = ::read(fd_of(handle_), bytes + r.bytes, size - r.bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) r.error = last_error();
    if (got <= 0) break;
    r.bytes += static_cast<std::size_t>(got);
  }
  return r;
}

// Works as read() does, but pread leaves the file's position alone, so it does not disturb a
// sequence of read() calls.
ReadResult File::read_at(std::uint64_t offset, void* to, std::size_t size) const {
  ReadResult r;
  auto* bytes = static_cast<std::uint8_t*>(to);
  while (r.bytes < size) {
    const ssize_t got = ::pread(fd_of(handle_), bytes + r.bytes, size - r.bytes,
                                static_cast<off_t>(offset + r.bytes));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) r.error = last_error();
    if (got <= 0) break;
    r.bytes += static_cast<std::size_t>(got);
  }
  return r;
}

std::error_code File::write(const void* data, std::size_t size) {
  // A FIFO whose reader went away reports EPIPE here instead of ending the
  // process with SIGPIPE.
  struct sigaction ignore {
  }, old{};
  if (fifo_) {
    // Signal actions apply to the whole process, so SIGPIPE is ignored on all threads until the
    // old action is put back below.
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &old);
  }
  std::error_code error;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd_of(handle_), bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero bytes written without an error is reported as a failure, since trying again might
      // loop forever. The error is stored before sigaction runs, which could change errno.
      error = n < 0 ? last_error() : std::make_error_code(std::errc::io_error);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (fifo_) ::sigaction(SIGPIPE, &old, nullptr);
  return error;
}

// Needs no SIGPIPE guard: pwrite fails with ESPIPE on a FIFO, which has no offsets.
std::error_code File::write_at(std::uint64_t offset, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n =
        ::pwrite(fd_of(handle_), bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? last_error() : std::make_error_code(std::errc::io_error);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code File::copy_from(const File& from, std::uint64_t offset, std::uint64_t size,
                                std::uint64_t& copied) {
  // Kept up to date after each step, so that on an error the caller can carry on from offset +
  // copied.
  copied = 0;
  if (fifo_) return std::make_error_code(std::errc::not_supported);
  while (copied < size) {
    // Passing a separate offset leaves the position of `from` unmoved, while the null pointer for
    // the target writes at its position and advances it.
    auto at = static_cast<off_t>(offset + copied);
    const std::uint64_t left = size - copied;
    const ssize_t n =
        ::copy_file_range(fd_of(from.handle_), &at, fd_of(handle_), nullptr,
                          static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 30)), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    if (n == 0) return std::make_error_code(std::errc::io_error);
    copied += static_cast<std::uint64_t>(n);
  }
  return {};
}

void File::take_access_of(const FileStatus& other) {
  const int fd = fd_of(handle_);
  // The owner is changed before the permissions, because a change of owner can clear the
  // set-user-ID and set-group-ID bits that fchmod then sets. The call is skipped when the file
  // already has the process's own owner and group.
  if ((other.owner != ::geteuid() || other.group != ::getegid()) &&
      ::fchown(fd, static_cast<uid_t>(other.owner), static_cast<gid_t>(other.group)) != 0) {
    // Only the superuser may give a file to another owner: ours it stays.
  }
  ::fchmod(fd, static_cast<mode_t>(other.permissions));
}

std::error_code File::close() {
  // The handle is given up before the call, so even after an error the destructor does not close
  // the same number again, which another open may have received by then. EINTR is no error: Linux
  // has released the descriptor by that time.
  const int fd = fd_of(std::exchange(handle_, kClosed));
  if (::close(fd) != 0 && errno != EINTR) return last_error();
  return {};
}

namespace {

// The whole file, however long it grows.
struct flock whole_file(short type) {
  // The zeroed l_start and l_len mean from the first byte to the end, wherever that comes to lie.
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  return l;
}

}  // namespace

// The lock belongs to the process, so closing any descriptor of the same file drops it, even one
// opened separately. A write lock needs a descriptor open for writing.
std::error_code lock_file(File& file, bool wait) {
  // A record lock, not flock(): the system tells who holds it (lock_holder),
  // and it works on network file systems too.
  struct flock l = whole_file(F_WRLCK);
  int r;
  do {
    r = ::fcntl(fd_of(file.handle_), wait ? F_SETLKW : F_SETLK, &l);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return {};
  // POSIX lets a system report a lock held elsewhere with either of these two codes.
  if (errno == EACCES || errno == EAGAIN)
    return std::make_error_code(std::errc::resource_unavailable_try_again);
  return last_error();
}

std::optional<std::uint64_t> lock_holder(const File& file) {
  struct flock l = whole_file(F_WRLCK);
  // F_GETLK asks whether a write lock could be placed and describes one that stands in its way.
  // F_UNLCK means none does, and the process's own lock is not reported. A pid of 0 or less names
  // no process to return.
  if (::fcntl(fd_of(file.handle_), F_GETLK, &l) != 0 || l.l_type == F_UNLCK || l.l_pid <= 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(l.l_pid);
}

// --- Interrupts ------------------------------------------------------------

namespace {

// A fixed table the handler can walk without allocating. A slot's path is
// filled before it is marked used and the mark is cleared before the path may
// change.
constexpr int kSlots = 32;
constexpr std::size_t kPathBytes = 4096;

struct Slot {
  std::atomic<bool> used{false};
  char path[kPathBytes];
};

Slot g_slots[kSlots];
std::atomic<bool> g_installed{false};
std::atomic<void (*)()> g_step{nullptr};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The InterruptHolds alive in the process, and an interrupt that arrived
// meanwhile. A hold blocks the signals on its own thread only: one may still
// arrive on another thread, which leaves it to the last hold's end.
std::atomic<int> g_holds{0};
// Holds the signal number, or 0 when none waits. Whoever exchanges it for 0 takes on the
// interrupt, so it is acted on once.
std::atomic<int> g_pending{0};

// Runs as a signal handler, so it keeps to atomics and async-signal-safe calls, without locks or
// allocation.
void on_interrupt(int sig) {
  if (g_holds.load() > 0) {
    g_pending.store(sig);
    // The count is read again because the last hold may have ended between the first test and the
    // store. If one is still alive, its end finds the signal; if not, the exchange decides whether
    // that end or this handler acts.
    if (g_holds.load() > 0) return;
    if (g_pending.exchange(0) == 0) return;  // the last hold's end took it
  }
  for (Slot& s : g_slots)
    if (s.used.load()) ::unlink(s.path);
  if (void (*step)() = g_step.load()) step();
  // End with the signal itself: it is blocked while this handler runs, so it
  // takes effect as soon as the handler returns.
  struct sigaction dfl {};
  // Restoring the default action lets the signal itself end the process, so a parent sees death by
  // that signal rather than an exit code.
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

}  // namespace

void install_interrupt_cleanup() {
  if (g_installed.exchange(true)) return;
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  ::sigemptyset(&sa.sa_mask);
  // Blocks all three signals while the handler runs, so a second interrupt cannot cut into the
  // cleanup.
  for (int s : kSignals) ::sigaddset(&sa.sa_mask, s);
  // When a hold makes the handler return early, restartable system calls carry on rather than fail
  // with EINTR.
  sa.sa_flags = SA_RESTART;
  for (int s : kSignals) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &sa, nullptr);
  }
}

void set_interrupt_step(void (*step)()) { g_step.store(step); }

int remove_on_interrupt(const std::string& path) {
  install_interrupt_cleanup();
  // A path of 4095 bytes is the longest that fits, as its terminating zero takes the last byte.
  // The handling stays installed even when the path is refused.
  if (path.size() >= kPathBytes) return -1;
  InterruptHold hold;
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = g_slots[i];
    if (s.used.load()) continue;
    // The path is stored as given, so a relative one is resolved against the working folder at the
    // time of the interrupt. It must be complete before `used` is set, as the handler reads any
    // slot so marked.
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    s.used.store(true);
    return i;
  }
  // All slots are taken; the caller's file is then not removed on an interrupt.
  return -1;
}

// Accepts the -1 of a failed registration and does nothing with it. The file itself stays; only
// its removal on an interrupt is called off.
void forget_on_interrupt(int slot) {
  if (slot >= 0 && slot < kSlots) g_slots[slot].used.store(false);
}

struct InterruptHold::Saved {
  sigset_t mask;
};

// Saves the thread's old signal mask, so nested holds must end in reverse order and on the thread
// that made them.
InterruptHold::InterruptHold() : saved_(std::make_unique<Saved>()) {
  sigset_t set;
  ::sigemptyset(&set);
  for (int s : kSignals) ::sigaddset(&set, s);
  ::pthread_sigmask(SIG_BLOCK, &set, &saved_->mask);
  g_holds.fetch_add(1);
}

InterruptHold::~InterruptHold() {
  // Only the hold that brings the count from 1 to 0 takes the waiting signal; with two alive, the
  // first to end gets 0 and leaves it in place.
  const int pending = g_holds.fetch_sub(1) == 1 ? g_pending.exchange(0) : 0;
  ::pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr);
  // Raised after the mask is restored and the count has dropped, so that the handler can run at
  // once and do the cleanup it had put off.
  if (pending) ::raise(pending);
}

}  // namespace common
