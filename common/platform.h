#pragma once

// What the programs ask of the operating system, behind one interface that
// names no type of a particular system. platform_posix.cpp implements it for
// POSIX systems, platform_win32.cpp for Windows.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace common {

// --- Paths -----------------------------------------------------------------

// Inside the programs the text of a path is UTF-8: in config.dat, on the
// command line (program_arguments), in every message. A path made from such
// text, or turned back into text, goes through these two, so that names with
// letters beyond ASCII work on every system. On POSIX systems both are the
// plain conversions; on Windows the path holds the text's wide characters.
// Text that is not UTF-8 is taken byte by byte.
std::filesystem::path utf8_path(std::string_view text);
std::string path_utf8(const std::filesystem::path& path);

// --- Memory ----------------------------------------------------------------

// Zeroed memory straight from the system, asked for in huge (2 MiB) pages
// where it offers them: memory that is first touched page by page then costs
// few faults. Only the pages written to cost memory. nullptr when the system
// has none to give.
void* allocate_pages(std::size_t bytes);
void release_pages(void* start, std::size_t bytes);

// The size of the huge pages allocate_pages asks for.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Has the system provide the pages of a range of zeroed memory now (the whole
// pages inside it), so that the work that first writes to them later finds
// them ready. The contents are never changed, so another thread may write to
// the range meanwhile. A hint: where the system cannot, it does nothing.
void populate_pages(std::span<std::byte> memory);

// --- Random bytes ----------------------------------------------------------

// Fills `out` with bytes nobody can predict: from the system's source of
// randomness, or, where it has none to give yet (early boot), from the clock
// and the process.
void random_bytes(std::span<std::uint8_t> out);

// --- Process ---------------------------------------------------------------

// The processor time the process has used so far, in seconds.
struct ProcessTimes {
  double user = 0;
  double system = 0;
  std::uint64_t page_faults = 0;  // taken so far, those served without a disk read included
};
ProcessTimes process_times();

// The most memory the process has held in RAM at once so far, in bytes.
std::uint64_t peak_memory_bytes();

// The program's arguments as UTF-8, the program's name first. Windows hands
// main() its own code page; the wide command line is the true one.
std::vector<std::string> program_arguments(int argc, char** argv);

// Makes `folder` the working folder.
std::error_code change_working_folder(const std::filesystem::path& folder);

// Hands `url` to the user's default browser (xdg-open on Linux, the shell's
// "open" on Windows) as one argument, never through a command interpreter,
// and does not wait for it. An error when the opener could not be started.
std::error_code open_in_browser(const std::string& url);

// --- Files -----------------------------------------------------------------

enum class FileKind { regular, folder, device, fifo, socket, other };

// Two paths lead to the same file when the identities of their files are equal.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  FileKind kind = FileKind::other;
  FileIdentity identity;
  std::uint64_t size = 0;
  // Who owns the file and who may do what with it, as the system keeps it;
  // a file that replaces it takes them over (File::take_access_of).
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t permissions = 0;
  // When the file's contents or status last changed, in nanoseconds as the
  // system counts them: a write, a truncation or a rename changes it, and
  // nobody can set it back.
  std::int64_t changed = 0;
};

// The status of the file that `path` names, its symbolic links followed.
// std::errc::no_such_file_or_directory when nothing lies there.
std::error_code file_status(const std::filesystem::path& path, FileStatus& status);

// What the symbolic link `path` points to, as the link holds it; nothing when
// `path` is not a symbolic link or cannot be read.
std::optional<std::filesystem::path> link_target(const std::filesystem::path& path);

// Why this process may not write to the existing file `path`; no error when it may.
std::error_code check_writable(const std::filesystem::path& path);
// Why the system would refuse to replace the existing file `path` by a
// rename, its folder aside: never on POSIX; a read-only file on Windows.
std::error_code check_replaceable(const std::filesystem::path& path);
// Why this process may not create and remove files in `folder`; no error when it may.
std::error_code check_folder_writable(const std::filesystem::path& folder);

// Renames `from` to `to`, replacing what lies at `to` in one step.
std::error_code rename_replacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to);
// Removes a file; a file that is gone already is no error.
void remove_file(const std::filesystem::path& path);
// Gives the file `from` a second name `to` (a hard link), where nothing lies.
std::error_code link_file(const std::filesystem::path& from, const std::filesystem::path& to);

// When `path` names one of this process's own open files rather than a file
// in a folder (/dev/stdout, /dev/fd/N, /proc/self/fd/N and the like): which
// one. A write to it goes to that open file, where it stands.
std::optional<int> open_file_named_by(const std::filesystem::path& path);

// --- Processes -------------------------------------------------------------

std::uint64_t process_id();
// Whether a process with this id runs on this machine (one that may not be
// signalled counts as running).
bool process_running(std::uint64_t id);

// What a read got: all that was asked for, unless the file ended first
// (`bytes` is then smaller) or the system failed (`error`).
struct ReadResult {
  std::size_t bytes = 0;
  std::error_code error;
};

// An open file, closed with the object.
class File;
std::error_code lock_file(File& file, bool wait);
std::optional<std::uint64_t> lock_holder(const File& file);

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file for reading.
  std::error_code open_to_read(const std::filesystem::path& path);
  // The same without waiting: a FIFO opens at once even when nobody writes
  // to it (and a read finds nothing), a terminal does not become the
  // process's controlling terminal. For callers that check, with status(),
  // what they opened before they read.
  std::error_code open_to_read_at_once(const std::filesystem::path& path);
  // Opens an existing file, device or FIFO to write into it where it lies.
  // A terminal does not become the process's controlling terminal.
  std::error_code open_to_write(const std::filesystem::path& path);
  // Creates a new file to write, where nothing lay before: where anything
  // does, a symbolic link included, it fails with std::errc::file_exists.
  // `owner_only`: readable and writable by its owner alone; otherwise by
  // whoever the process's file mode mask allows.
  std::error_code create_new(const std::filesystem::path& path, bool owner_only);
  // Opens the file `path` to read and write, creating it where nothing lies
  // (never through a symbolic link).
  std::error_code open_or_create(const std::filesystem::path& path);
  // Opens one more handle on this process's open file number `number`
  // (open_file_named_by), sharing its place in the file.
  std::error_code open_open_file(int number);

  bool is_open() const { return handle_ != kClosed; }
  std::error_code status(FileStatus& status) const;

  // Reads `size` bytes from where the last read ended, or from `offset`.
  ReadResult read(void* to, std::size_t size);
  ReadResult read_at(std::uint64_t offset, void* to, std::size_t size) const;

  // Writes all of `data`. A FIFO whose reader went away gives
  // std::errc::broken_pipe instead of ending the process.
  std::error_code write(const void* data, std::size_t size);
  std::error_code write_at(std::uint64_t offset, const void* data, std::size_t size);
  // Writes `size` bytes of `from`, from its byte `offset` on, where the last
  // write ended, without the bytes passing through the process where the
  // system can (copy_file_range); `copied` counts the bytes written. An error
  // when the system cannot copy them so (the caller then copies the rest
  // itself), or std::errc::io_error when `from` ends first.
  std::error_code copy_from(const File& from, std::uint64_t offset, std::uint64_t size,
                            std::uint64_t& copied);

  // Gives the file the owner (where the process may) and the permissions of
  // the file `other` describes.
  void take_access_of(const FileStatus& other);

  // Closes the file; an error says that what was written may be lost.
  std::error_code close();

 private:
  friend std::error_code lock_file(File& file, bool wait);
  friend std::optional<std::uint64_t> lock_holder(const File& file);
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
  bool fifo_ = false;  // opened by open_to_write on a FIFO
};

// Takes the advisory lock of a file opened to write, held until the file is
// closed; other processes that ask for it meanwhile wait or are refused.
// `wait`: waits for it; otherwise std::errc::resource_unavailable_try_again
// when another process holds it. Within one process the lock is taken once.
std::error_code lock_file(File& file, bool wait);
// The process that holds the lock of the file, where the system tells.
std::optional<std::uint64_t> lock_holder(const File& file);

// --- Interrupts ------------------------------------------------------------

// An interrupt (Ctrl-C, a request to end, the terminal hanging up) removes
// every file registered here, takes the program's own last step and ends the
// process as interrupted, so that its caller sees the usual status of an
// interrupted program.

// Installs the handling; safe to call more than once. An interrupt that was
// ignored when the program started (nohup, a background job) stays ignored.
void install_interrupt_cleanup();

// The program's own last step on an interrupt (such as putting the terminal
// back). It runs where the interrupt arrived, so it may only do what is safe
// in a signal handler.
void set_interrupt_step(void (*step)());

// Registers a file to remove on an interrupt and installs the handling;
// returns a slot for forget_on_interrupt(), or -1 when the file could not be
// registered (a path longer than the system allows).
int remove_on_interrupt(const std::string& path);
void forget_on_interrupt(int slot);

// Holds interrupts back for its life, in the whole process: one that arrives
// meanwhile, on any thread, takes effect when the last hold goes out of scope.
// Around steps that must finish whole, such as replacing the files of a set.
class InterruptHold {
 public:
  InterruptHold();
  ~InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace common
