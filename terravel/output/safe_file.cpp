#include "output/safe_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/errors.h"
#include "core/interrupt.h"

namespace terravel {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
constexpr int kMaxLinks = 40;

std::vector<std::string> g_unwritten;
std::mutex g_unwritten_lock;  // files of a set may be written on two threads

void note_unwritten(const std::string& name) {
  const std::lock_guard lock(g_unwritten_lock);
  if (std::find(g_unwritten.begin(), g_unwritten.end(), name) == g_unwritten.end())
    g_unwritten.push_back(name);
}

bool holds_nul(const fs::path& p) { return p.native().find('\0') != std::string::npos; }

// A path for a message: a NUL byte shows as \0.
std::string shown(const fs::path& p) {
  std::string s;
  for (char c : p.native()) s += c == '\0' ? std::string("\\0") : std::string(1, c);
  return s;
}

// The file a path finally names once its symbolic links are followed (the last
// link's target may not exist yet). Sets `error` to ELOOP on a link cycle.
fs::path follow_links(fs::path p, int& error) {
  error = 0;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
    if (n < 0) return p;
    link.resize(static_cast<std::size_t>(n));
    const fs::path next(link);
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  error = ELOOP;
  return p;
}

fs::path folder_of(const fs::path& p) {
  return p.has_parent_path() ? p.parent_path() : fs::path(".");
}

// An unpredictable suffix for a temporary file name.
std::string random_suffix() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[12];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet (early boot): the clock and the process id still make a
    // name nobody can plant in advance with certainty; O_EXCL does the rest.
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    std::uint64_t v = static_cast<std::uint64_t>(ts.tv_nsec) * 6364136223846793005ull ^
                      static_cast<std::uint64_t>(::getpid()) << 32 ^
                      static_cast<std::uint64_t>(ts.tv_sec);
    for (unsigned char& b : bytes) {
      v = v * 6364136223846793005ull + 1442695040888963407ull;
      b = static_cast<unsigned char>(v >> 56);
    }
  }
  std::string s;
  for (unsigned char b : bytes) s += kChars[b % (sizeof kChars - 1)];
  return s;
}

// Creates a new temporary file beside `final`, as mkstemp does: a fresh random
// name, O_CREAT|O_EXCL|O_NOFOLLOW, so nothing planted at that name is opened.
int create_temporary(const fs::path& final, mode_t mode, fs::path& temp) {
  std::string stem = final.filename().string();
  if (stem.size() > 200) stem.resize(200);  // leave room within the name limit
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = folder_of(final) / ("." + stem + ".tmp-" + random_suffix());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

OutputFile::OutputFile(fs::path target) : target_(std::move(target)) { open(); }

void OutputFile::open() {
  if (target_.empty()) return fail_with("cannot write an output with an empty path");
  if (holds_nul(target_))
    return fail_with("cannot write " + shown(target_) + ": the path holds a NUL byte");
  int error = 0;
  final_ = follow_links(target_, error);
  if (error) return fail("cannot write", error);

  struct stat st;
  const bool exists = ::stat(final_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return fail("cannot write", errno);
  if (exists && S_ISDIR(st.st_mode))
    return fail_with("cannot write " + target_.string() + ": it is a folder");
  if (exists && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode))) {
    in_place_ = true;
    buffer_.reset(new char[kBufferSize]);
    fd_ = ::open(final_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) fail("cannot open", errno);
    return;
  }
  if (exists && !S_ISREG(st.st_mode))
    return fail_with("cannot write " + target_.string() + ": it is not a file, device or FIFO");

  // Interrupts wait while the temporary file is created and registered for
  // removal, so none can leave it behind.
  int create_error = 0;
  {
    interrupt::HoldSignals hold;
    fd_ = create_temporary(final_, exists ? 0600 : 0666, temp_);
    create_error = errno;
    if (fd_ >= 0) interrupt_slot_ = interrupt::remove_on_interrupt(temp_.string());
  }
  if (fd_ < 0) {
    temp_.clear();
    return fail("cannot create", create_error);
  }
  if (exists) {
    // The replacement keeps the owner (only the superuser may set another)
    // and the permissions.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
        ::fchown(fd_, st.st_uid, st.st_gid) != 0) {
      // Ours it stays.
    }
    ::fchmod(fd_, st.st_mode & 07777);
  }
  buffer_.reset(new char[kBufferSize]);
}

OutputFile::~OutputFile() {
  close_fd();
  if (!replaced_ && !temp_.empty()) ::unlink(temp_.c_str());
  interrupt::forget(interrupt_slot_);
}

void OutputFile::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void OutputFile::fail_with(const std::string& text) {
  if (failed_) return;
  failed_ = true;
  warn(text);
  note_unwritten(target_.empty() ? std::string("(an empty path)") : shown(target_));
  note_trouble();
}

void OutputFile::fail(const std::string& what, int error) {
  fail_with(what + " " + shown(target_) + ": " + std::strerror(error) +
            (in_place_ ? "" : " (the earlier file, if any, is left as it was)"));
}

bool OutputFile::flush() {
  if (fd_ < 0) return !failed_;
  // A FIFO whose reader went away reports EPIPE here instead of ending the
  // process with SIGPIPE.
  struct sigaction ignore {
  }, old{};
  if (in_place_) {
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &old);
  }
  std::size_t done = 0;
  bool ok = true;
  while (done < used_) {
    const ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write", errno);
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (in_place_) ::sigaction(SIGPIPE, &old, nullptr);
  used_ = 0;
  return ok;
}

void OutputFile::write(const void* data, std::size_t size) {
  if (failed_ || finished_) return;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    if (used_ == kBufferSize && !flush()) return;
    const std::size_t n = std::min(size, kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, p, n);
    used_ += n;
    p += n;
    size -= n;
  }
}

bool OutputFile::finish() {
  if (failed_) return false;
  if (finished_) return true;
  if (!flush()) return false;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    fail("cannot write", errno);
    return false;
  }
  finished_ = true;
  return true;
}

bool OutputFile::replace() {
  if (!finish()) return false;
  if (in_place_ || replaced_) return true;
  if (::rename(temp_.c_str(), final_.c_str()) != 0) {
    fail("cannot replace", errno);
    return false;
  }
  replaced_ = true;
  interrupt::forget(interrupt_slot_);
  interrupt_slot_ = -1;
  return true;
}

bool OutputFile::commit() { return replace(); }

void OutputFile::discard() {
  close_fd();
  if (!temp_.empty() && !replaced_) {
    ::unlink(temp_.c_str());
    interrupt::forget(interrupt_slot_);
    interrupt_slot_ = -1;
    temp_.clear();
    note_unwritten(shown(target_));
  }
}

OutputFile& OutputSet::add(fs::path target) {
  files_.push_back(std::make_unique<OutputFile>(std::move(target)));
  return *files_.back();
}

bool OutputSet::any_in_place() const {
  return std::any_of(files_.begin(), files_.end(),
                     [](const auto& f) { return f->written_in_place(); });
}

bool OutputSet::failed() const {
  return std::any_of(files_.begin(), files_.end(), [](const auto& f) { return f->failed(); });
}

namespace {

std::string name_list(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

}  // namespace

bool OutputSet::commit() {
  bool complete = true;
  for (auto& f : files_) complete = f->finish() && complete;
  std::vector<std::string> fresh, old;
  if (!complete) {
    for (auto& f : files_) {
      if (f->written_in_place()) continue;
      if (!f->failed()) f->discard();
      old.push_back(f->target().string());
    }
    if (files_.size() > 1 && !old.empty())
      warn("these files belong together and are left as they were: " + name_list(old));
    return false;
  }

  // The renames run as one step: an interrupt waits until they are done.
  interrupt::HoldSignals hold;
  bool all = true;
  for (auto& f : files_) {
    if (f->written_in_place()) continue;
    if (all && f->replace()) {
      fresh.push_back(f->target().string());
      continue;
    }
    if (all) {
      all = false;
    } else {
      f->discard();
    }
    old.push_back(f->target().string());
  }
  if (!all && files_.size() > 1) {
    if (fresh.empty())
      warn("these files belong together and are left as they were: " + name_list(old));
    else
      warn("these files belong together but only some were replaced: new: " + name_list(fresh) +
           "; old (left as they were): " + name_list(old));
  }
  return all;
}

namespace {

// What a message calls an output: "the map file world.map (config.dat line 2)".
std::string describe(const OutputTarget& t) {
  std::string s = t.what.empty() ? std::string("the output") : t.what;
  s += " " + shown(t.path);
  if (!t.where.empty()) s += " (" + t.where + ")";
  return s;
}

// Two paths name the same file when they lead to the same inode; a file that
// does not exist yet is its folder's inode and its name.
struct FileKey {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;
  bool operator==(const FileKey&) const = default;
};

// Checks one output; returns the problem, or "" and its key (`comparable` is
// false for devices, which any number of outputs may share).
std::string check_one(const OutputTarget& t, FileKey& key, bool& comparable) {
  comparable = false;
  if (t.path.empty()) {
    const std::string who = t.where.empty() ? t.what : t.where + " (" + t.what + ")";
    return (who.empty() ? std::string("an output path") : who) + " is empty";
  }
  const std::string name = describe(t);
  if (holds_nul(t.path)) return name + " holds a NUL byte";
  int error = 0;
  const fs::path final = follow_links(t.path, error);
  if (error) return name + " cannot be written: " + std::strerror(error);

  struct stat st;
  if (::stat(final.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return name + " is a folder";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
      if (::access(final.c_str(), W_OK) != 0)
        return name + " cannot be written: " + std::strerror(errno);
      return "";
    }
    if (S_ISFIFO(st.st_mode)) {
      if (::access(final.c_str(), W_OK) != 0)
        return name + " cannot be written: " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
      return name + " is not a file, device or FIFO";
    } else if (::access(folder_of(final).c_str(), W_OK | X_OK) != 0) {
      return name + " cannot be replaced: its folder " + folder_of(final).string() +
             " is not writable (" + std::strerror(errno) + ")";
    }
    key = {st.st_dev, st.st_ino, ""};
    comparable = true;
    return "";
  }
  if (errno != ENOENT) return name + " cannot be written: " + std::strerror(errno);

  if (!final.has_filename()) return name + " names a folder";
  const fs::path folder = folder_of(final);
  struct stat fst;
  if (::stat(folder.c_str(), &fst) != 0)
    return name + " cannot be written: its folder " + folder.string() +
           (errno == ENOENT ? " does not exist" : std::string(": ") + std::strerror(errno));
  if (!S_ISDIR(fst.st_mode))
    return name + " cannot be written: " + folder.string() + " is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return name + " cannot be written: its folder " + folder.string() + " is not writable (" +
           std::strerror(errno) + ")";
  key = {fst.st_dev, fst.st_ino, final.filename().string()};
  comparable = true;
  return "";
}

}  // namespace

std::vector<std::string> check_output_targets(const std::vector<OutputTarget>& outputs,
                                              const std::vector<fs::path>& inputs) {
  std::vector<std::string> problems;
  std::vector<std::pair<FileKey, std::string>> inputs_seen;
  for (const fs::path& in : inputs) {
    struct stat st;
    if (!holds_nul(in) && ::stat(in.c_str(), &st) == 0 && !S_ISCHR(st.st_mode) &&
        !S_ISBLK(st.st_mode))
      inputs_seen.push_back({{st.st_dev, st.st_ino, ""}, shown(in)});
  }
  std::vector<std::pair<FileKey, std::string>> outputs_seen;
  for (const OutputTarget& t : outputs) {
    FileKey key;
    bool comparable = false;
    std::string problem = check_one(t, key, comparable);
    if (problem.empty() && comparable) {
      for (const auto& [k, name] : inputs_seen) {
        if (k == key) {
          problem = describe(t) + " is the same file as the input " + name;
          break;
        }
      }
      for (const auto& [k, name] : outputs_seen) {
        if (problem.empty() && k == key) problem = describe(t) + " is the same file as " + name;
      }
      outputs_seen.push_back({key, describe(t)});
    }
    if (!problem.empty()) problems.push_back(problem);
  }
  return problems;
}

bool outputs_may_be_written(const std::vector<OutputTarget>& outputs,
                            const std::vector<fs::path>& inputs) {
  const std::vector<std::string> problems = check_output_targets(outputs, inputs);
  if (problems.empty()) return true;
  for (const std::string& p : problems) warn(p);
  for (const OutputTarget& t : outputs) note_unwritten(t.path.empty() ? t.what : shown(t.path));
  note_trouble();
  return false;
}

void report_unwritten_outputs() {
  if (g_unwritten.empty()) return;
  warn("not written: " + name_list(g_unwritten));
  g_unwritten.clear();
}

}  // namespace terravel
