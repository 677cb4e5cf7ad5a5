// The platform interface on Windows. Paths are UTF-8 inside the programs and
// wide (UTF-16) at every call into the system.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h:
#include <bcrypt.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "common/platform.h"

namespace common {

namespace {

// The system's error as the portable condition where there is one, so that
// callers compare with std::errc and messages read as on other systems.
std::error_code error_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::make_error_code(std::errc::file_exists);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return std::make_error_code(std::errc::device_or_resource_busy);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return std::make_error_code(std::errc::broken_pipe);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return std::make_error_code(std::errc::invalid_argument);
    case ERROR_FILENAME_EXCED_RANGE:
      return std::make_error_code(std::errc::filename_too_long);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return std::make_error_code(std::errc::not_enough_memory);
    default:
      return {static_cast<int>(code), std::system_category()};
  }
}

std::error_code last_error() { return error_of(::GetLastError()); }

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Inside the programs the narrow form of a path is UTF-8. The standard library
// widens a narrow path byte by byte, so such a path holds only characters
// below 256, and read as bytes they are the UTF-8 text. A path that holds a
// wider character came from the system and is wide already; one that is not
// UTF-8 is taken as it is.
std::wstring wide(const std::filesystem::path& path) {
  const std::wstring& native = path.native();
  std::string bytes;
  for (wchar_t c : native) {
    if (static_cast<unsigned>(c) > 0xFF) return native;
    bytes += static_cast<char>(c);
  }
  const int size = static_cast<int>(bytes.size());
  const int n =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (n <= 0) return native;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, out.data(), n);
  return out;
}

std::string utf8(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return "";
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();  // the terminating NUL
  return out;
}

}  // namespace

// --- Memory ----------------------------------------------------------------

// Large pages need a privilege few accounts hold; ordinary pages work the same.
void* allocate_pages(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void release_pages(void* start, std::size_t) {
  if (start) ::VirtualFree(start, 0, MEM_RELEASE);
}

// Windows gives zeroed pages on first touch quickly enough: nothing to ask.
void populate_pages(std::span<std::byte>) {}

// --- Random bytes ----------------------------------------------------------

void random_bytes(std::span<std::uint8_t> out) {
  if (::BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0)
    return;
  LARGE_INTEGER counter{};
  ::QueryPerformanceCounter(&counter);
  std::uint64_t v = static_cast<std::uint64_t>(counter.QuadPart) * 6364136223846793005ull ^
                    static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32;
  for (std::uint8_t& b : out) {
    v = v * 6364136223846793005ull + 1442695040888963407ull;
    b = static_cast<std::uint8_t>(v >> 56);
  }
}

// --- Process ---------------------------------------------------------------

namespace {

double seconds_of(const FILETIME& t) {
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return static_cast<double>(ticks) / 1e7;  // 100 ns ticks
}

}  // namespace

ProcessTimes process_times() {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user)) return {};
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  const std::uint64_t faults =
      ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)
          ? counters.PageFaultCount
          : 0;
  return {seconds_of(user), seconds_of(kernel), faults};
}

std::uint64_t peak_memory_bytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
}

// --- Paths -----------------------------------------------------------------

std::filesystem::path utf8_path(std::string_view text) {
  const int size = static_cast<int>(text.size());
  if (size == 0) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) return std::filesystem::path(std::string(text));
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), n);
  return std::filesystem::path(std::move(out));
}

// A path made byte by byte from UTF-8 text reads back as that text.
std::string path_utf8(const std::filesystem::path& path) { return utf8(wide(path).c_str()); }

std::vector<std::string> program_arguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (!words || n != argc) {
    if (words) ::LocalFree(words);
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(utf8(words[i]));
  ::LocalFree(words);
  return out;
}

std::error_code change_working_folder(const std::filesystem::path& folder) {
  return ::SetCurrentDirectoryW(wide(folder).c_str()) ? std::error_code() : last_error();
}

std::error_code open_in_browser(const std::string& url) {
  const std::wstring target = wide(std::filesystem::path(url));
  const auto result = reinterpret_cast<std::intptr_t>(
      ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32.
  return result > 32 ? std::error_code() : last_error();
}

// --- Files -----------------------------------------------------------------

namespace {

FileKind kind_of(HANDLE h, DWORD attributes) {
  switch (::GetFileType(h)) {
    case FILE_TYPE_CHAR:
      return FileKind::device;
    case FILE_TYPE_PIPE:
      return FileKind::fifo;
    case FILE_TYPE_DISK:
      return attributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::folder : FileKind::regular;
    default:
      return FileKind::other;
  }
}

// 100 ns ticks since 1601 as nanoseconds.
std::int64_t nanoseconds_of(std::uint64_t ticks) { return static_cast<std::int64_t>(ticks * 100); }

// When the file last changed: its change time, which a rename or a change of
// attributes moves too, where the file system keeps one; else its last write.
std::int64_t change_time(HANDLE h, const FILETIME& written) {
  FILE_BASIC_INFO basic{};
  if (::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) &&
      basic.ChangeTime.QuadPart != 0)
    return nanoseconds_of(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart));
  return nanoseconds_of((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) |
                        written.dwLowDateTime);
}

// The status of an open handle. Devices (NUL, CON) have no file information:
// their kind is all there is.
std::error_code status_of(HANDLE h, FileStatus& s) {
  s = FileStatus{};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) {
    const DWORD code = ::GetLastError();
    s.kind = kind_of(h, 0);
    if (s.kind == FileKind::regular || s.kind == FileKind::folder) return error_of(code);
    s.permissions = 0666;
    return {};
  }
  s.kind = kind_of(h, info.dwFileAttributes);
  // The volume and the file's index on it: what the inode is on POSIX.
  s.identity = {info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  s.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  s.permissions = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? 0444 : 0666;
  s.changed = change_time(h, info.ftLastWriteTime);
  return {};
}

// Opens `path` only to look at it: no access to the contents, so any file,
// folder or device will do.
HANDLE open_to_look(const std::filesystem::path& path) {
  return ::CreateFileW(wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::error_code file_status(const std::filesystem::path& path, FileStatus& status) {
  const HANDLE h = open_to_look(path);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  const std::error_code error = status_of(h, status);
  ::CloseHandle(h);
  return error;
}

std::optional<std::filesystem::path> link_target(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return std::nullopt;
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink(path, error);
  if (error) return std::nullopt;
  return target;
}

// A file with the read-only attribute is never replaced by a rename, nor
// opened to write (where some accounts could): say so before the work, not
// at the end of it.
std::error_code check_replaceable(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::make_error_code(std::errc::permission_denied);
  return {};
}

std::error_code check_writable(const std::filesystem::path& path) {
  if (const std::error_code error = check_replaceable(path)) return error;
  const HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  ::CloseHandle(h);
  return {};
}

// Windows keeps who may do what in access lists that no simple question
// answers: a file created there (and gone again when closed) tells.
std::error_code check_folder_writable(const std::filesystem::path& folder) {
  std::uint8_t bytes[8];
  random_bytes(bytes);
  std::wstring name = L".terravel-probe-";
  for (std::uint8_t b : bytes) name += static_cast<wchar_t>(L'a' + b % 26);
  const HANDLE h =
      ::CreateFileW((wide(folder) + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  ::CloseHandle(h);
  return {};
}

std::error_code rename_replacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
  // Windows refuses to replace a read-only file; wine, on a POSIX folder,
  // would not: ask first, so that both behave as Windows does.
  if (const std::error_code error = check_replaceable(to)) return error;
  if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return {};
  return last_error();
}

void remove_file(const std::filesystem::path& path) { ::DeleteFileW(wide(path).c_str()); }

std::error_code link_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::CreateHardLinkW(wide(to).c_str(), wide(from).c_str(), nullptr) ? std::error_code()
                                                                          : last_error();
}

// Windows has no names for a process's open files (no /dev/stdout): every
// path names a file in a folder or a device.
std::optional<int> open_file_named_by(const std::filesystem::path&) { return std::nullopt; }

// --- Processes -------------------------------------------------------------

std::uint64_t process_id() { return ::GetCurrentProcessId(); }

bool process_running(std::uint64_t id) {
  if (id == 0 || id > 0xFFFFFFFFu) return false;
  const HANDLE h =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  // A process we may not look at runs all the same.
  if (!h) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  // STILL_ACTIVE may also be what a process ended with: the wait tells.
  const bool running = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE &&
                       ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  ::CloseHandle(h);
  return running;
}

File::~File() {
  if (is_open()) ::CloseHandle(handle_of(handle_));
}

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)), fifo_(other.fifo_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (is_open()) ::CloseHandle(handle_of(handle_));
    handle_ = std::exchange(other.handle_, kClosed);
    fifo_ = other.fifo_;
  }
  return *this;
}

namespace {

std::error_code open_into(std::intptr_t& handle, const std::filesystem::path& path, DWORD access,
                          DWORD share, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  if (handle != -1) ::CloseHandle(handle_of(handle));
  const HANDLE h =
      ::CreateFileW(wide(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
  handle = reinterpret_cast<std::intptr_t>(h);
  return h == INVALID_HANDLE_VALUE ? last_error() : std::error_code();
}

}  // namespace

// A folder opens too, as on POSIX, so that status() can tell the caller it is
// one rather than the open failing with "permission denied".
std::error_code File::open_to_read(const std::filesystem::path& path) {
  fifo_ = false;
  return open_into(handle_, path, GENERIC_READ, kShareAll, OPEN_EXISTING,
                   FILE_FLAG_BACKUP_SEMANTICS);
}

// Opening never waits on Windows: a named pipe with no writer fails at once.
std::error_code File::open_to_read_at_once(const std::filesystem::path& path) {
  return open_to_read(path);
}

std::error_code File::open_to_write(const std::filesystem::path& path) {
  const std::error_code error = open_into(handle_, path, GENERIC_WRITE, kShareAll, OPEN_EXISTING);
  fifo_ = !error && ::GetFileType(handle_of(handle_)) == FILE_TYPE_PIPE;
  return error;
}

// CREATE_NEW fails where anything lies, a symbolic link included. Others may
// delete the file while it is open (the interrupt handler does).
std::error_code File::create_new(const std::filesystem::path& path, bool) {
  fifo_ = false;
  return open_into(handle_, path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                   CREATE_NEW);
}

// The lock file is removed by its holder while open: others may delete it.
std::error_code File::open_or_create(const std::filesystem::path& path) {
  fifo_ = false;
  if (handle_ != kClosed) ::CloseHandle(handle_of(std::exchange(handle_, kClosed)));
  const HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                 nullptr, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  // FILE_FLAG_OPEN_REPARSE_POINT opened a symbolic link itself: refuse it.
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    ::CloseHandle(h);
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return {};
}

// Only the standard handles have numbers on Windows (0, 1, 2).
std::error_code File::open_open_file(int number) {
  if (handle_ != kClosed) ::CloseHandle(handle_of(std::exchange(handle_, kClosed)));
  constexpr DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  if (number < 0 || number > 2) return std::make_error_code(std::errc::bad_file_descriptor);
  const HANDLE standard = ::GetStdHandle(kStandard[number]);
  HANDLE copy = nullptr;
  if (!standard || standard == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), standard, ::GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return std::make_error_code(std::errc::bad_file_descriptor);
  handle_ = reinterpret_cast<std::intptr_t>(copy);
  fifo_ = ::GetFileType(copy) == FILE_TYPE_PIPE;
  return {};
}

std::error_code File::status(FileStatus& status) const {
  return status_of(handle_of(handle_), status);
}

namespace {

// ReadFile until `size` bytes, the end, or an error; `offset` < 0 reads on
// from the file position. A pipe whose writer went away has ended.
ReadResult read_from(HANDLE h, std::int64_t offset, void* to, std::size_t size) {
  ReadResult r;
  auto* bytes = static_cast<std::uint8_t*>(to);
  while (r.bytes < size) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - r.bytes, 1u << 30));
    DWORD got = 0;
    OVERLAPPED at{};
    if (offset >= 0) {
      const auto from = static_cast<std::uint64_t>(offset) + r.bytes;
      at.Offset = static_cast<DWORD>(from);
      at.OffsetHigh = static_cast<DWORD>(from >> 32);
    }
    if (!::ReadFile(h, bytes + r.bytes, want, &got, offset >= 0 ? &at : nullptr)) {
      const DWORD code = ::GetLastError();
      if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) r.error = error_of(code);
      break;
    }
    if (got == 0) break;
    r.bytes += got;
  }
  return r;
}

}  // namespace

ReadResult File::read(void* to, std::size_t size) {
  return read_from(handle_of(handle_), -1, to, size);
}

// A read at an offset moves the file position on Windows; put it back, as
// pread leaves it.
ReadResult File::read_at(std::uint64_t offset, void* to, std::size_t size) const {
  const HANDLE h = handle_of(handle_);
  LARGE_INTEGER zero{}, position{};
  const bool kept = ::SetFilePointerEx(h, zero, &position, FILE_CURRENT);
  const ReadResult r = read_from(h, static_cast<std::int64_t>(offset), to, size);
  if (kept) ::SetFilePointerEx(h, position, nullptr, FILE_BEGIN);
  return r;
}

std::error_code File::write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t done = 0; done < size;) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(handle_of(handle_), bytes + done, want, &wrote, nullptr)) return last_error();
    if (wrote == 0) return std::make_error_code(std::errc::io_error);
    done += wrote;
  }
  return {};
}

// A write at an offset moves the file position on Windows; put it back, as
// pwrite leaves it.
std::error_code File::write_at(std::uint64_t offset, const void* data, std::size_t size) {
  const HANDLE h = handle_of(handle_);
  LARGE_INTEGER zero{}, position{};
  const bool kept = ::SetFilePointerEx(h, zero, &position, FILE_CURRENT);
  std::error_code error;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t done = 0; done < size && !error;) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    const std::uint64_t at = offset + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD wrote = 0;
    if (!::WriteFile(h, bytes + done, want, &wrote, &where))
      error = last_error();
    else if (wrote == 0)
      error = std::make_error_code(std::errc::io_error);
    done += wrote;
  }
  if (kept) ::SetFilePointerEx(h, position, nullptr, FILE_BEGIN);
  return error;
}

// The replacement takes the folder's access rules, as any new file there;
// a read-only original keeps the replacement from happening at all.
// Windows has no copy between two open files inside the system: the caller
// copies through a buffer.
std::error_code File::copy_from(const File&, std::uint64_t, std::uint64_t, std::uint64_t& copied) {
  copied = 0;
  return std::make_error_code(std::errc::not_supported);
}

void File::take_access_of(const FileStatus&) {}

std::error_code File::close() {
  const HANDLE h = handle_of(std::exchange(handle_, kClosed));
  return ::CloseHandle(h) ? std::error_code() : last_error();
}

// The whole file and all it may grow to. Windows locks are kept by the
// system and keep other processes from the locked bytes: the lock file holds
// none.
std::error_code lock_file(File& file, bool wait) {
  OVERLAPPED from_start{};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (::LockFileEx(handle_of(file.handle_), flags, 0, MAXDWORD, MAXDWORD, &from_start)) return {};
  const DWORD code = ::GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
    return std::make_error_code(std::errc::resource_unavailable_try_again);
  return error_of(code);
}

// Windows does not tell who holds a lock.
std::optional<std::uint64_t> lock_holder(const File&) { return std::nullopt; }

// --- Interrupts ------------------------------------------------------------

namespace {

// The console runs a control handler on a thread of its own; the table is
// walked there while the program goes on.
constexpr int kSlots = 32;
constexpr std::size_t kPathChars = 32768;

struct Slot {
  std::atomic<bool> used{false};
  wchar_t path[kPathChars];
};

Slot g_slots[kSlots];
std::atomic<bool> g_installed{false};
std::atomic<void (*)()> g_step{nullptr};
std::atomic<bool> g_interrupted{false};
std::atomic<int> g_holds{0};

// What a console program ended by Ctrl-C reports on Windows.
constexpr UINT kInterruptedStatus = 0xC000013AU;

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  g_interrupted.store(true);
  // A set of files being replaced is finished first.
  while (g_holds.load() > 0) ::Sleep(5);
  for (Slot& s : g_slots)
    if (s.used.load()) ::DeleteFileW(s.path);
  if (void (*step)() = g_step.load()) step();
  ::ExitProcess(kInterruptedStatus);
}

}  // namespace

void install_interrupt_cleanup() {
  if (g_installed.exchange(true)) return;
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

void set_interrupt_step(void (*step)()) { g_step.store(step); }

int remove_on_interrupt(const std::string& path) {
  install_interrupt_cleanup();
  const std::wstring name = wide(std::filesystem::path(path));
  if (name.size() >= kPathChars) return -1;
  InterruptHold hold;
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = g_slots[i];
    if (s.used.load()) continue;
    std::memcpy(s.path, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    s.used.store(true);
    return i;
  }
  return -1;
}

void forget_on_interrupt(int slot) {
  if (slot >= 0 && slot < kSlots) g_slots[slot].used.store(false);
}

struct InterruptHold::Saved {};

// Once an interrupt has begun, nothing new starts: the process is ending.
InterruptHold::InterruptHold() {
  g_holds.fetch_add(1);
  if (g_interrupted.load()) {
    g_holds.fetch_sub(1);
    for (;;) ::Sleep(INFINITE);
  }
}

InterruptHold::~InterruptHold() { g_holds.fetch_sub(1); }

}  // namespace common
