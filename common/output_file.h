#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/platform.h"

namespace common {

// One failure of an output file: typed for a program that words its own
// messages, and worded for one that prints them as they are.
struct OutputFailure {
  enum class Kind {
    system,      // the system refused a step; `error` says why
    empty_path,  // the path is empty
    nul_byte,    // the path holds a NUL byte
    folder,      // a folder lies at the path
    not_a_file,  // something that is not a file, device or FIFO lies there
  };
  Kind kind = Kind::system;
  std::error_code error;
  // "cannot write PATH: REASON (the earlier file, if any, is left as it was)"
  std::string text;
  // The output as a list of outputs not written names it.
  std::string name;
};

// Where the output files tell of their troubles.
class OutputReport {
 public:
  virtual ~OutputReport() = default;
  // A file failed. Called once per file; later writes to it are ignored.
  virtual void failed(const OutputFailure& failure) = 0;
  // A file was given up before it was put in place: `name` stays as it was.
  virtual void not_written(const std::string& name) = 0;
  // What became of a set that was not replaced whole.
  virtual void set_left_incomplete(const std::string& text) = 0;
  // Something the user should know that is no failure (stale temporary files removed).
  virtual void note(const std::string& text) = 0;
};

// The safe way to write a file.
//
// What an output path may name, and what happens to it:
// - a regular file or nothing yet: the new content goes to a temporary file
//   beside it (in the same folder, with an unpredictable name, created anew
//   where no file or link lay, with the permissions of the file it replaces,
//   or the usual ones for a new file), which is renamed over the target only
//   when it is complete. A failure (no folder, no permission, a full disk) or
//   an interrupt leaves an earlier file of that name as it was;
// - a symbolic link: followed; the file it finally points to is replaced as
//   above (or created, for a dangling link) and the link stays a link;
// - a character or block device or a FIFO: written in place, as any tool that
//   writes a file does (/dev/null is a common way to skip an output);
// - one of the process's own open files (/dev/stdout, /dev/fd/N,
//   /proc/self/fd/N, or a link to one): written into that open file where it
//   stands, whatever it is (a log file standard output goes to stays that file);
// - a folder, a socket, an empty path or one that holds a NUL byte: refused.
//
// Every failure goes to the file's OutputReport; later writes to a failed
// file are ignored. Temporary files are removed when the process is
// interrupted (remove_on_interrupt in common/platform.h).
class OutputFile {
 public:
  OutputFile(std::filesystem::path target, OutputReport& report);
  virtual ~OutputFile();  // discards the temporary file unless it was renamed into place
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(const void* data, std::size_t size);
  // Writes `size` bytes of `from`, from its byte `offset` on: inside the
  // system where it can, else through a buffer. Bytes missing at the end of
  // `from` fail the file.
  void write_copy_of(const File& from, std::uint64_t offset, std::uint64_t size);
  // Fails the file as a write that failed would ("WHAT TARGET: ERROR"): it is
  // not put in place, and neither is the rest of its set.
  void abandon(const std::string& what, std::error_code error) { fail(what, error); }
  void put_u8(std::uint8_t v) { write(&v, 1); }
  void put_u16(std::uint16_t v) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    write(b, 2);
  }
  void put_u32(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 24)};
    write(b, 4);
  }

  // Finishes the file and puts it in place (finish(), then replace()). False
  // on failure. A file of an OutputSet is committed by the set, not here.
  bool commit();

  // The two halves of commit(). finish() writes out what is buffered and
  // closes the file; a device or FIFO is then done. replace() renames the
  // finished temporary file over the target.
  bool finish();
  bool replace();
  // Removes the temporary file; the target stays as it was. Counts the file
  // as not written.
  void discard();

  bool failed() const { return failed_; }
  bool written_in_place() const { return in_place_; }
  bool replaced() const { return replaced_; }
  // The path as the caller named it (used in every message).
  const std::filesystem::path& target() const { return target_; }

 private:
  void open();
  void open_in_place(std::optional<int> open_file = std::nullopt);
  void create_temporary(const FileStatus* replaced);
  void fail(const std::string& what, std::error_code error);
  void report_failure(OutputFailure::Kind kind, std::error_code error, const std::string& text);
  bool flush();
  void forget_temporary();
  // For OutputSet: the earlier version of a replaced file is kept under a
  // temporary name until the set is whole, to be put back if it is not.
  friend class OutputSet;
  bool keep_earlier();
  bool restore_earlier();
  void drop_earlier();

  std::filesystem::path target_;
  OutputReport& report_;
  std::filesystem::path final_;  // the file replaced: target_ with its links followed
  std::filesystem::path temp_;
  std::filesystem::path earlier_;  // the replaced file's earlier version, while a set is replaced
  File file_;
  int interrupt_slot_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool in_place_ = false;
  bool failed_ = false;
  bool finished_ = false;
  bool replaced_ = false;
};

// Files that are replaced together or not at all: the map file and the two
// statics files of a compile, or of a region update. Every file is written to
// its own temporary file; commit() renames them all, and only when every one
// of them was written completely.
//
//   OutputSet set(report);
//   OutputFile& index = set.add(config.statics_index_path);
//   OutputFile& data = set.add(config.statics_data_path);
//   ... write both ...
//   if (!set.commit()) { the old files stand, and the report said why }
//
// Each file replaced keeps its earlier version under a temporary name until
// every rename is done: if a rename fails after others succeeded (the disk or
// the folder changed under us), those get their earlier versions back and the
// set stays as it was; only a failure to put one back leaves some new, and
// commit() tells the report which. Interrupts are held back while the renames run, so an interrupt
// never splits a set. Destroying a set that was not committed discards every temporary file.
class OutputSet {
 public:
  explicit OutputSet(OutputReport& report) : report_(report) {}
  virtual ~OutputSet() = default;
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Opens one more file of the set (its temporary file is created now). The
  // reference stays valid for the life of the set.
  OutputFile& add(std::filesystem::path target);
  // Whether a file of the set is a device or FIFO written in place.
  bool any_in_place() const;

  // Replaces every target, or none when any file failed. True when all were
  // replaced (files written in place count as done).
  bool commit();
  bool failed() const;

 protected:
  // Takes a file opened with the set's report into the set.
  OutputFile& adopt(std::unique_ptr<OutputFile> file);

 private:
  bool replace_all();

  OutputReport& report_;
  std::vector<std::unique_ptr<OutputFile>> files_;
};

// One output of a job and how the user knows it, for messages:
// {"world.map", "the map file", "config.dat line 2"}. `where` is empty for a
// fixed name such as bmp/mapz_xxl.bmp.
struct OutputTarget {
  std::filesystem::path path;
  std::string what;   // "the map file"
  std::string where;  // "config.dat line 2"
};

// Checks every output of a job before any work is done. An output is refused
// when its path is empty or holds a NUL byte, when it names a folder (or
// something else that is not a file, device or FIFO), when its folder is
// missing or not writable, when it is the same file as one of `inputs` or as
// another output (compared as files: symbolic and hard links count as the
// same file). Devices may be named by any number of outputs. Returns one
// message per problem, each naming the output and, for a clash, the other
// file; empty when all may be written. Inputs that do not exist are ignored.
// `others` are files the same run writes or holds elsewhere (the lock file,
// another job's outputs): an output naming one of them is refused; their own
// problems are not reported here.
std::vector<std::string> check_output_targets(const std::vector<OutputTarget>& outputs,
                                              const std::vector<std::filesystem::path>& inputs,
                                              const std::vector<OutputTarget>& others = {});

// Temporary files: ".tvpart-PID-RANDOM-NAME" beside the file NAME they will
// replace, where PID is the id of the process that writes them and RANDOM
// twelve letters and digits nobody can predict.
inline constexpr std::string_view kTemporaryPrefix = ".tvpart-";
std::filesystem::path temporary_beside(const std::filesystem::path& file);
// The process that made the temporary file `name` (a file name, no folder);
// nothing for a name that is not exactly of that form.
std::optional<std::uint64_t> temporary_owner(const std::string& name);
// Removes from `folder` the temporary files of processes that no longer run
// (killed, or the machine stopped, before they could remove them) and tells
// the report in one note. Regular files of exactly that name form only, and
// only once per folder in a process: the first output written there does it.
void remove_stale_temporaries(const std::filesystem::path& folder, OutputReport& report);

// A path for a message: a NUL byte shows as \0.
std::string shown_path(const std::filesystem::path& path);

}  // namespace common
