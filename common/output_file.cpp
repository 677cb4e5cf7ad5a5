#include "common/output_file.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace common {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
constexpr int kMaxLinks = 40;

bool holds_nul(const fs::path& p) { return p.native().find('\0') != std::string::npos; }

// The file a path finally names once its symbolic links are followed (the last
// link's target may not exist yet). Stops at a path that names one of the
// process's own open files (/dev/stdout, /proc/self/fd/N), which is written
// where it stands: `open_file` then tells which. Sets `error` on a link cycle.
fs::path follow_links(fs::path p, std::error_code& error, std::optional<int>& open_file) {
  error.clear();
  for (int i = 0; i < kMaxLinks; ++i) {
    open_file = open_file_named_by(p);
    if (open_file) return p;
    const std::optional<fs::path> next = link_target(p);
    if (!next) return p;
    p = next->is_absolute() ? *next : p.parent_path() / *next;
  }
  error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return p;
}

fs::path folder_of(const fs::path& p) {
  return p.has_parent_path() ? p.parent_path() : fs::path(".");
}

// An unpredictable part of a temporary file name.
constexpr std::size_t kRandomChars = 12;
std::string random_part() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uint8_t bytes[kRandomChars];
  random_bytes(bytes);
  std::string s;
  for (std::uint8_t b : bytes) s += kChars[b % (sizeof kChars - 1)];
  return s;
}

// A copy of `from` at the new name `to`, with the access of `from`: the
// earlier version of a file kept where the file system has no second names.
std::error_code copy_to_new(const fs::path& from, const fs::path& to, const FileStatus& access) {
  File in, out;
  if (std::error_code error = in.open_to_read(from)) return error;
  if (std::error_code error = out.create_new(to, true)) return error;
  out.take_access_of(access);
  std::vector<char> buffer(kBufferSize);
  for (;;) {
    const ReadResult r = in.read(buffer.data(), buffer.size());
    std::error_code error = r.error;
    if (!error && r.bytes > 0) error = out.write(buffer.data(), r.bytes);
    if (!error && r.bytes < buffer.size()) error = out.close();
    if (error) remove_file(to);
    if (error || r.bytes < buffer.size()) return error;
  }
}

// Removes a file that was put where nothing lay.
std::error_code remove_new(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  return error;
}

bool no_such_file(std::error_code error) { return error == std::errc::no_such_file_or_directory; }

}  // namespace

fs::path temporary_beside(const fs::path& file) {
  std::string name = file.filename().string();
  if (name.size() > 200) name.resize(200);  // leave room within the name limit
  return folder_of(file) / (std::string(kTemporaryPrefix) + std::to_string(process_id()) + "-" +
                            random_part() + "-" + name);
}

std::optional<std::uint64_t> temporary_owner(const std::string& name) {
  // PREFIX, 1-10 digits, '-', kRandomChars letters or digits, '-', a name.
  if (!name.starts_with(kTemporaryPrefix)) return std::nullopt;
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto is_alnum = [&](char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  const std::size_t digits = kTemporaryPrefix.size();
  std::size_t at = digits;
  while (at < name.size() && is_digit(name[at])) ++at;
  if (at == digits || at - digits > 10 || at >= name.size() || name[at] != '-') return std::nullopt;
  const std::uint64_t id = std::stoull(name.substr(digits, at - digits));
  const std::size_t random = at + 1;
  if (name.size() < random + kRandomChars + 2 || name[random + kRandomChars] != '-')
    return std::nullopt;
  for (std::size_t i = random; i < random + kRandomChars; ++i)
    if (!is_alnum(name[i])) return std::nullopt;
  return id;
}

void remove_stale_temporaries(const fs::path& folder, OutputReport& report) {
  // Once per folder and process: the temporary files of a process that ended
  // do not come back.
  static std::mutex lock;
  static std::vector<FileIdentity> swept;
  FileStatus status;
  if (file_status(folder, status)) return;
  {
    const std::lock_guard hold(lock);
    if (std::find(swept.begin(), swept.end(), status.identity) != swept.end()) return;
    swept.push_back(status.identity);
  }
  std::vector<std::string> removed;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const std::optional<std::uint64_t> owner = temporary_owner(name);
    if (!owner || *owner == process_id() || process_running(*owner)) continue;
    std::error_code kind_error;
    if (!fs::is_regular_file(it->symlink_status(kind_error)) || kind_error) continue;
    remove_file(it->path());
    removed.push_back(shown_path(folder == "." ? fs::path(name) : it->path()));
  }
  if (removed.empty()) return;
  std::string names;
  for (const std::string& n : removed) names += (names.empty() ? "" : ", ") + n;
  report.note("removed " + std::to_string(removed.size()) + " temporary file" +
              (removed.size() == 1 ? "" : "s") + " left by processes that ended: " + names);
}

std::string shown_path(const fs::path& p) {
  std::string s;
  for (char c : p.native()) s += c == '\0' ? std::string("\\0") : std::string(1, c);
  return s;
}

OutputFile::OutputFile(fs::path target, OutputReport& report)
    : target_(std::move(target)), report_(report) {
  open();
}

void OutputFile::open() {
  using Kind = OutputFailure::Kind;
  if (target_.empty())
    return report_failure(Kind::empty_path,
                          std::make_error_code(std::errc::no_such_file_or_directory),
                          "cannot write an output with an empty path");
  if (holds_nul(target_))
    return report_failure(Kind::nul_byte, std::make_error_code(std::errc::invalid_argument),
                          "cannot write " + shown_path(target_) + ": the path holds a NUL byte");
  std::error_code error;
  std::optional<int> open_file;
  final_ = follow_links(target_, error, open_file);
  if (error) return fail("cannot write", error);
  if (open_file) return open_in_place(open_file);

  FileStatus status;
  error = file_status(final_, status);
  const bool exists = !error;
  if (!exists && !no_such_file(error)) return fail("cannot write", error);
  if (exists && status.kind == FileKind::folder)
    return report_failure(Kind::folder, std::make_error_code(std::errc::is_a_directory),
                          "cannot write " + target_.string() + ": it is a folder");
  if (exists && (status.kind == FileKind::device || status.kind == FileKind::fifo))
    return open_in_place();
  if (exists && status.kind != FileKind::regular)
    return report_failure(
        Kind::not_a_file, std::make_error_code(std::errc::invalid_argument),
        "cannot write " + target_.string() + ": it is not a file, device or FIFO");
  create_temporary(exists ? &status : nullptr);
}

void OutputFile::open_in_place(std::optional<int> open_file) {
  in_place_ = true;
  buffer_.reset(new char[kBufferSize]);
  const std::error_code error =
      open_file ? file_.open_open_file(*open_file) : file_.open_to_write(final_);
  if (error) fail("cannot open", error);
}

// Creates a new temporary file beside the file it replaces, as mkstemp does: a
// fresh random name where nothing lies, so nothing planted at that name is
// opened. It takes the owner and permissions of the file it replaces.
void OutputFile::create_temporary(const FileStatus* replaced) {
  remove_stale_temporaries(folder_of(final_), report_);
  std::error_code error = std::make_error_code(std::errc::file_exists);
  {
    // Interrupts wait while the temporary file is created and registered for
    // removal, so none can leave it behind.
    InterruptHold hold;
    for (int attempt = 0; attempt < 100 && error == std::errc::file_exists; ++attempt) {
      temp_ = temporary_beside(final_);
      error = file_.create_new(temp_, replaced != nullptr);
    }
    if (!error) interrupt_slot_ = remove_on_interrupt(temp_.string());
  }
  if (error) {
    temp_.clear();
    return fail("cannot create", error);
  }
  if (replaced) file_.take_access_of(*replaced);
  buffer_.reset(new char[kBufferSize]);
}

OutputFile::~OutputFile() {
  file_ = File();
  if (!replaced_ && !temp_.empty()) remove_file(temp_);
  drop_earlier();
  forget_on_interrupt(interrupt_slot_);
}

void OutputFile::report_failure(OutputFailure::Kind kind, std::error_code error,
                                const std::string& text) {
  if (failed_) return;
  failed_ = true;
  report_.failed({kind, error, text, target_.empty() ? "(an empty path)" : shown_path(target_)});
}

void OutputFile::fail(const std::string& what, std::error_code error) {
  report_failure(OutputFailure::Kind::system, error,
                 what + " " + shown_path(target_) + ": " + error.message() +
                     (in_place_ ? "" : " (the earlier file, if any, is left as it was)"));
}

bool OutputFile::flush() {
  if (!file_.is_open()) return !failed_;
  const std::error_code error = file_.write(buffer_.get(), used_);
  used_ = 0;
  if (error) fail("cannot write", error);
  return !error;
}

void OutputFile::write(const void* data, std::size_t size) {
  if (failed_ || finished_) return;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    if (used_ == kBufferSize && !flush()) return;
    if (used_ == 0 && size >= kBufferSize && file_.is_open()) {
      // A piece as large as the buffer goes to the file straight from the caller.
      if (const std::error_code error = file_.write(p, size)) fail("cannot write", error);
      return;
    }
    const std::size_t n = std::min(size, kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, p, n);
    used_ += n;
    p += n;
    size -= n;
  }
}

void OutputFile::write_copy_of(const File& from, std::uint64_t offset, std::uint64_t size) {
  if (failed_ || finished_ || size == 0) return;
  if (!flush()) return;
  std::uint64_t done = 0;
  if (file_.is_open()) file_.copy_from(from, offset, size, done);  // the rest through the buffer
  while (done < size) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kBufferSize));
    const ReadResult got = from.read_at(offset + done, buffer_.get(), n);
    if (got.error || got.bytes != n) {
      fail("cannot copy into", got.error ? got.error : std::make_error_code(std::errc::io_error));
      return;
    }
    used_ = n;
    if (!flush()) return;
    done += n;
  }
}

bool OutputFile::finish() {
  if (failed_) return false;
  if (finished_) return true;
  if (!flush()) return false;
  if (const std::error_code error = file_.close()) {
    fail("cannot write", error);
    return false;
  }
  finished_ = true;
  return true;
}

bool OutputFile::replace() {
  if (!finish()) return false;
  if (in_place_ || replaced_) return true;
  if (const std::error_code error = rename_replacing(temp_, final_)) {
    fail("cannot replace", error);
    return false;
  }
  replaced_ = true;
  forget_temporary();
  return true;
}

bool OutputFile::commit() { return replace(); }

void OutputFile::forget_temporary() {
  forget_on_interrupt(interrupt_slot_);
  interrupt_slot_ = -1;
}

bool OutputFile::keep_earlier() {
  if (failed_ || in_place_) return !failed_;
  FileStatus status;
  if (file_status(final_, status) || status.kind != FileKind::regular) return true;
  earlier_ = temporary_beside(final_);
  std::error_code error = link_file(final_, earlier_);
  if (error) error = copy_to_new(final_, earlier_, status);
  if (!error) return true;
  earlier_.clear();
  fail("cannot keep the earlier version of", error);
  return false;
}

bool OutputFile::restore_earlier() {
  if (!replaced_) return true;
  const std::error_code error =
      earlier_.empty() ? remove_new(final_) : rename_replacing(earlier_, final_);
  if (error) return false;
  earlier_.clear();
  replaced_ = false;
  return true;
}

void OutputFile::drop_earlier() {
  if (!earlier_.empty()) remove_file(earlier_);
  earlier_.clear();
}

void OutputFile::discard() {
  file_ = File();
  if (!temp_.empty() && !replaced_) {
    remove_file(temp_);
    forget_temporary();
    temp_.clear();
    report_.not_written(shown_path(target_));
  }
}

// ---------------------------------------------------------------------------

OutputFile& OutputSet::add(fs::path target) {
  return adopt(std::make_unique<OutputFile>(std::move(target), report_));
}

OutputFile& OutputSet::adopt(std::unique_ptr<OutputFile> file) {
  files_.push_back(std::move(file));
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

constexpr const char* kLeftAsTheyWere = "these files belong together and are left as they were: ";

}  // namespace

bool OutputSet::commit() {
  bool complete = true;
  for (auto& f : files_) complete = f->finish() && complete;
  if (complete) return replace_all();

  std::vector<std::string> old;
  for (auto& f : files_) {
    if (f->written_in_place()) continue;
    if (!f->failed()) f->discard();
    old.push_back(f->target().string());
  }
  if (files_.size() > 1 && !old.empty())
    report_.set_left_incomplete(kLeftAsTheyWere + name_list(old));
  return false;
}

// The renames run as one step: an interrupt waits until they are done. Each
// file replaced keeps its earlier version under a temporary name until the
// whole set is in place; when a rename fails, the files replaced before it get
// their earlier versions back (or are removed, where none lay), so the set
// stays whole. After the first rename that fails, the others are not tried.
bool OutputSet::replace_all() {
  InterruptHold hold;
  std::vector<OutputFile*> files;
  for (auto& f : files_)
    if (!f->written_in_place()) files.push_back(f.get());
  std::size_t kept = 0;
  while (kept < files.size() && files[kept]->keep_earlier()) ++kept;
  std::size_t done = 0;
  if (kept == files.size())
    while (done < files.size() && files[done]->replace()) ++done;
  if (done == files.size()) {
    for (OutputFile* f : files) f->drop_earlier();
    return true;
  }
  std::vector<std::string> fresh, old;
  for (std::size_t i = 0; i < files.size(); ++i) {
    OutputFile& f = *files[i];
    const bool back = i >= done || f.restore_earlier();
    f.discard();
    (back ? old : fresh).push_back(f.target().string());
  }
  for (OutputFile* f : files) f->drop_earlier();
  if (files_.size() <= 1) return false;
  if (fresh.empty())
    report_.set_left_incomplete(kLeftAsTheyWere + name_list(old));
  else
    report_.set_left_incomplete("these files belong together but only some were replaced: new: " +
                                name_list(fresh) + "; old (left as they were): " + name_list(old));
  return false;
}

// ---------------------------------------------------------------------------

namespace {

// What a message calls an output: "the map file world.map (config.dat line 2)".
std::string describe(const OutputTarget& t) {
  std::string s = t.what.empty() ? std::string("the output") : t.what;
  s += " " + shown_path(t.path);
  if (!t.where.empty()) s += " (" + t.where + ")";
  return s;
}

// Two paths name the same file when they lead to the same file identity; a
// file that does not exist yet is its folder's identity and its name.
struct FileKey {
  FileIdentity identity;
  std::string name;
  bool operator==(const FileKey&) const = default;
};

// Checks an output whose final path leads to something that exists.
std::string check_existing(const std::string& name, const fs::path& final, const FileStatus& status,
                           FileKey& key, bool& comparable) {
  if (status.kind == FileKind::folder) return name + " is a folder";
  if (status.kind == FileKind::device || status.kind == FileKind::fifo) {
    if (const std::error_code error = check_writable(final))
      return name + " cannot be written: " + error.message();
    if (status.kind == FileKind::device) return "";
  } else if (status.kind != FileKind::regular) {
    return name + " is not a file, device or FIFO";
  } else if (const std::error_code error = check_folder_writable(folder_of(final))) {
    return name + " cannot be replaced: its folder " + folder_of(final).string() +
           " is not writable (" + error.message() + ")";
  } else if (const std::error_code refused = check_replaceable(final)) {
    return name + " cannot be replaced: " + refused.message();
  }
  key = {status.identity, ""};
  comparable = true;
  return "";
}

// Checks an output whose final path leads to nothing yet: its folder must take it.
std::string check_new(const std::string& name, const fs::path& final, FileKey& key,
                      bool& comparable) {
  if (!final.has_filename()) return name + " names a folder";
  const fs::path folder = folder_of(final);
  FileStatus status;
  if (const std::error_code error = file_status(folder, status))
    return name + " cannot be written: its folder " + folder.string() +
           (no_such_file(error) ? " does not exist" : ": " + error.message());
  if (status.kind != FileKind::folder)
    return name + " cannot be written: " + folder.string() + " is not a folder";
  if (const std::error_code error = check_folder_writable(folder))
    return name + " cannot be written: its folder " + folder.string() + " is not writable (" +
           error.message() + ")";
  key = {status.identity, final.filename().string()};
  comparable = true;
  return "";
}

// Checks an output that names one of the process's open files (/dev/stdout):
// written where it stands, so its folder does not matter; a file, not a
// device, is compared with the inputs and the other outputs.
std::string check_open_file(const std::string& name, const FileStatus& status,
                            std::error_code error, FileKey& key, bool& comparable) {
  if (error) return name + " cannot be written: " + error.message();
  if (status.kind == FileKind::folder) return name + " is a folder";
  if (status.kind != FileKind::device) {
    key = {status.identity, ""};
    comparable = true;
  }
  return "";
}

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
  std::error_code error;
  std::optional<int> open_file;
  const fs::path final = follow_links(t.path, error, open_file);
  if (error) return name + " cannot be written: " + error.message();

  FileStatus status;
  error = file_status(final, status);
  if (open_file) return check_open_file(name, status, error, key, comparable);
  if (!error) return check_existing(name, final, status, key, comparable);
  if (!no_such_file(error)) return name + " cannot be written: " + error.message();
  return check_new(name, final, key, comparable);
}

}  // namespace

std::vector<std::string> check_output_targets(const std::vector<OutputTarget>& outputs,
                                              const std::vector<fs::path>& inputs,
                                              const std::vector<OutputTarget>& others) {
  std::vector<std::string> problems;
  std::vector<std::pair<FileKey, std::string>> inputs_seen;
  for (const fs::path& in : inputs) {
    FileStatus status;
    if (!holds_nul(in) && !file_status(in, status) && status.kind != FileKind::device)
      inputs_seen.push_back({{status.identity, ""}, shown_path(in)});
  }
  std::vector<std::pair<FileKey, std::string>> outputs_seen;
  for (const OutputTarget& t : others) {
    FileKey key;
    bool comparable = false;
    if (check_one(t, key, comparable).empty() && comparable)
      outputs_seen.push_back({key, describe(t)});
  }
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

}  // namespace common
