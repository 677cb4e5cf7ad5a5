// The jobs' outputs as a user meets them: what config.dat may name, what a
// failed write leaves, and what an interrupt leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/bmp.h"
#include "common/output_file.h"
#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::run_terravel;
using testing::TempDir;

// make_world creates each of these empty under scripts/, so a compile finds its rule tables but no
// rules in them.
const char* const kTables[] = {"items.txt",          "color_coast.txt",  "color_area.txt",
                               "color_mntn.txt",     "texture_area.txt", "ite_tex_coast.txt",
                               "texture_smooth.txt", "items_smooth.txt", "texture_cliff.txt"};

// A world with empty rule tables and `size` x `size` bitmaps, and old outputs.
void make_world(const TempDir& dir, int width = 16, int height = 16) {
  dir.write("config.dat", "world\nworld.map\nstatics.dat\nstatics.idx\n");
  for (const char* t : kTables) dir.write(std::string("scripts/") + t, "");
  dir.write("addfiles/addfile.dat", "");
  // Bitmaps written a row at a time: a full-size one is 75 MB.
  for (const char* name : {"bmp/karte.bmp", "bmp/mapz.bmp"}) {
    fs::create_directories(dir / "bmp");
    std::ofstream out(dir / name, std::ios::binary);
    const auto header = common::encode_bmp_header(common::bmp24_header(width, height));
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    // One row filled with the byte 0x80 is built once and repeated, so each pixel is the grey
    // 0x808080. A row takes 48 bytes at width 16 and 18432 bytes at width 6144.
    const std::string line(common::bmp_row_bytes(static_cast<std::uint64_t>(width), 24), '\x80');
    for (int y = 0; y < height; ++y) out << line;
  }
  // Known texts in place of an earlier compile's outputs: a test that still reads them after a run
  // knows the file was not replaced.
  dir.write("world.map", "old map");
  dir.write("statics.dat", "old data");
  dir.write("statics.idx", "old index");
}

// Names of the temporary files in a folder.
std::vector<std::string> temporaries(const fs::path& dir) {
  // Looks at the folder itself, not at its subfolders. The order of the names is unspecified, so
  // callers compare the count, a suffix or an empty list.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.starts_with(common::kTemporaryPrefix)) names.push_back(n);
  }
  return names;
}

// Returns the text after the last newline, leaving out a newline that ends the text. For "a\nb\n"
// end is 3, the search back from index 2 finds the newline at 1, and the result is "b". Text
// without an inner newline comes back whole, and empty text stays empty.
std::string last_line(const std::string& text) {
  const std::size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
  const std::size_t start = text.rfind('\n', end ? end - 1 : 0);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1));
}

TEST(OutputSafety, OutputsThatMustNotBeWrittenAreRefusedBeforeAnyWork) {
  // The NUL sits inside the third line, and a std::string made from a bare pointer would stop
  // there. Taking sizeof minus one as the length keeps the inner NUL and drops only the
  // terminator.
  static const char kNulConfig[] = "w\nworld.map\nstat\0ics.dat\nstatics.idx\n";
  // config is the whole config.dat and message a part of standard error. The cases name an input
  // under its own or another spelling, one file for two outputs, a missing or blank line, a
  // folder, the lock file and a path with a NUL.
  struct Case {
    std::string config;
    std::string message;
  } cases[] = {
      {"w\nbmp/karte.bmp\nstatics.dat\nstatics.idx\n",
       "the map file bmp/karte.bmp (config.dat line 2) is the same file as the input "
       "bmp/karte.bmp"},
      {"w\n./scripts/../config.dat\nstatics.dat\nstatics.idx\n",
       "is the same file as the input config.dat"},
      {"w\nworld.map\naddfiles/addfile.dat\nstatics.idx\n",
       "the statics data file addfiles/addfile.dat (config.dat line 3) is the same file as the "
       "input addfiles/addfile.dat"},
      {"w\nworld.map\nstatics.dat\n", "config.dat line 4 (the statics index file) is empty"},
      {"w\nworld.map\n\nstatics.idx\n", "config.dat line 3 (the statics data file) is empty"},
      {"w\nworld.map\nworld.map\nstatics.idx\n",
       "the map file world.map (config.dat line 2) is the same file as the statics data file "
       "world.map (config.dat line 3)"},
      {"w\nworld.map\nbmp\nstatics.idx\n",
       "the statics data file bmp (config.dat line 3) is a folder"},
      {"w\n.terravel-busy\nstatics.dat\nstatics.idx\n",
       "the map file .terravel-busy (config.dat line 2) is the same file as the lock file of "
       "this world .terravel-busy"},
      {std::string(kNulConfig, sizeof kNulConfig - 1),
       "the statics data file stat\\0ics.dat (config.dat line 3) holds a NUL byte"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    make_world(dir);
    dir.write("config.dat", c.config);
    // Read before the run because the first case names this bitmap as its map output, so a write
    // would land on it.
    const auto karte = read_text(dir / "bmp/karte.bmp");
    const auto r = run_terravel(dir.path(), " \r1\n0\n0\n");
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // rfind from position 0 can match only at the start, so this asks whether the last line begins
    // with the text. The names that follow differ from case to case.
    EXPECT_EQ(last_line(r.err).rfind("terravel: not written: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out.find("SYS|Load karte.bmp"), std::string::npos) << "no work was done";
    EXPECT_EQ(read_text(dir / "bmp/karte.bmp"), karte);
    EXPECT_EQ(read_text(dir / "world.map"), "old map");
    EXPECT_EQ(read_text(dir / "statics.idx"), "old index");
    EXPECT_EQ(read_text(dir / "config.dat"), c.config);
  }

  // The extraction jobs: the map file they read may not be the bitmap they write.
  TempDir dir;
  make_world(dir);
  // The map to read and the bitmap to write are one path here. Opening the output first would
  // empty the file before it was read, so the clash has to be found before either is touched.
  dir.write("config.dat", "w\nbmp/mapz_xxl.bmp\n");
  dir.write("bmp/mapz_xxl.bmp", "an old picture");
  const auto r = run_terravel(dir.path(), "\xe0P\xe0P \r");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the altitude bitmap bmp/mapz_xxl.bmp is the same file as the input "
                       "bmp/mapz_xxl.bmp"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_text(dir / "bmp/mapz_xxl.bmp"), "an old picture");

  // ... and an empty map path names the line it comes from.
  dir.write("config.dat", "w\n");
  // config.dat now has a single line. A line that is not there gets the same message as a blank
  // one.
  const auto empty = run_terravel(dir.path(), "\xe0P\xe0P \r");
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("config.dat line 2 (the map file) is empty"), std::string::npos)
      << empty.err;
}

// The jobs of one call write none of each other's files: the compile's
// outputs and the extraction's bitmap are checked against each other before
// either writes (and a compile's own altitude bitmap is the one an altitude
// extraction replaces, as the menu always did).
TEST(OutputSafety, TheJobsOfOneCallWriteNoneOfEachOthersFiles) {
  // The third case keeps the clashing path of the first and adds --statics 0, with which it is
  // expected to run. In the fourth, the compile's own altitude bitmap and the extraction's may
  // share a target.
  struct Case {
    const char* config;
    std::vector<std::string> args;
    const char* message;  // empty: both jobs run
  } cases[] = {
      {"w\nworld.map\nbmp/karte_xxl.bmp\nstatics.idx\n",
       {"compile", "--seed", "3", "extract-karte"},
       "the statics data file bmp/karte_xxl.bmp (config.dat line 3) is the same file as the "
       "colour bitmap of the extraction bmp/karte_xxl.bmp"},
      {"w\nbmp/mapz_xxl.bmp\nstatics.dat\nstatics.idx\n",
       {"compile", "--seed", "3", "extract-mapz"},
       "the map file bmp/mapz_xxl.bmp (config.dat line 2) is the same file as the altitude "
       "bitmap of the extraction bmp/mapz_xxl.bmp"},
      {"w\nworld.map\nbmp/karte_xxl.bmp\nstatics.idx\n",
       {"compile", "--seed", "3", "--statics", "0", "extract-karte"},
       ""},
      {"w\nworld.map\nstatics.dat\nstatics.idx\n",
       {"compile", "--seed", "3", "--mapz-bmp", "extract-mapz"},
       ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    make_world(dir);
    dir.write("config.dat", c.config);
    const auto r = testing::run_terravel_with_args(dir.path(), c.args);
    if (!*c.message) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(fs::exists(dir / "world.map"));
      continue;
    }
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(read_text(dir / "world.map"), "old map") << c.message;
    // make_world creates neither bitmap nor .terravel-made, so even an empty one would show that a
    // job had begun to write.
    EXPECT_FALSE(fs::exists(dir / "bmp/karte_xxl.bmp")) << c.message;
    EXPECT_FALSE(fs::exists(dir / "bmp/mapz_xxl.bmp")) << c.message;
    EXPECT_FALSE(fs::exists(dir / ".terravel-made")) << c.message;
  }
}

TEST(OutputSafety, DevicesAreWrittenInPlaceAndAFailedWriteKeepsTheOldSet) {
  TempDir dir;
  make_world(dir);
  // /dev/null skips an output.
  dir.write("config.dat", "w\n/dev/null\nstatics.dat\n/dev/null\n");
  // The map and the statics index both name /dev/null. Two outputs that share a regular file are
  // refused, but a shared device is accepted, without a word on standard error.
  auto r = run_terravel(dir.path(), " \r1\n0\n0\n5\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  struct stat st {};
  // Renaming a temporary file over the name would turn the device into a regular file when the
  // tests run as root; this check would catch that.
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(fs::file_size(dir / "statics.dat"), 0u) << "no items: an empty data file";

  // A map file that cannot be written: the job still closes as usual, the
  // statics files stay old beside the old map, and standard error ends with
  // the list of what was not written.
  dir.write("statics.dat", "old data");
  // /dev/full can be opened, but writes to it fail with ENOSPC, which gives a write error without
  // filling a disk.
  dir.write("config.dat", "w\n/dev/full\nstatics.dat\nstatics.idx\n");
  r = run_terravel(dir.path(), " \r1\n0\n0\n5\n");
  EXPECT_EQ(r.status, 2);
  const std::string closing = "Write\tstatics.idx...\n\tstatics.dat...\n\t/dev/full...\nDone\n";
  // Without this guard the subtraction below would wrap around when the output is shorter than the
  // closing text.
  ASSERT_GE(r.out.size(), closing.size());
  EXPECT_EQ(r.out.substr(r.out.size() - closing.size()), closing);
  EXPECT_NE(r.err.find("/dev/full: No space left on device"), std::string::npos) << r.err;
  // The outputs are replaced as a set. Only the map fails, yet both statics files and
  // .terravel-made are listed too, because new statics beside an old map would not belong
  // together.
  EXPECT_EQ(last_line(r.err),
            "terravel: not written: /dev/full, statics.idx, statics.dat, .terravel-made")
      << r.err;
  // The first run sent its index to /dev/null, so this is still the text from make_world;
  // statics.dat had to be written again because that run emptied it.
  EXPECT_EQ(read_text(dir / "statics.idx"), "old index");
  EXPECT_EQ(read_text(dir / "statics.dat"), "old data");
  EXPECT_TRUE(temporaries(dir.path()).empty());
}

TEST(OutputSafety, InputsThatAreNotFilesAreRefusedWithoutWaiting) {
  enum Kind { fifo, folder, device };
  // The status depends on what the input is for: 255 when the compile cannot go on, 0 for the
  // addfile, which is passed over with a message, and 2 when an extraction cannot read its map.
  // The addfile case gets one more answer because its compile runs to the end.
  struct Case {
    const char* input;
    Kind kind;
    std::string keys;  // menu keys and answers
    int status;
    std::string message;
  } cases[] = {
      {"config.dat", fifo, " \r1\n0\n0\n", 255, "config.dat is a FIFO, not a file"},
      {"scripts/items.txt", fifo, " \r1\n0\n0\n", 255, "scripts/items.txt is a FIFO, not a file"},
      {"bmp/karte.bmp", folder, " \r1\n0\n0\n", 255, "bmp/karte.bmp is a folder, not a file"},
      {"bmp/mapz.bmp", device, " \r1\n0\n0\n", 255, "bmp/mapz.bmp is a device, not a file"},
      {"addfiles/addfile.dat", fifo, " \r1\n0\n0\n5\n", 0,
       "addfiles/addfile.dat is a FIFO, not a file"},
      {"world.map", fifo, "\xe0P\xe0P \r", 2, "world.map is a FIFO, not a file"},
      {"world.map", device, "\xe0P \r", 2, "world.map is a device, not a file"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    make_world(dir);
    // The regular file has to go first: a FIFO, folder or link cannot be made under a name that is
    // taken.
    fs::remove(dir / c.input);
    if (c.kind == fifo) {
      ASSERT_EQ(::mkfifo((dir / c.input).c_str(), 0600), 0);
    }
    if (c.kind == folder) fs::create_directory(dir / c.input);
    // /dev/zero never reports an end of file, so reading it like a file would not stop. The link
    // also makes the program judge what the name leads to.
    if (c.kind == device) fs::create_symlink("/dev/zero", dir / c.input);
    testing::RunningTerravel run(dir.path(), c.keys);
    // A process that waits on the FIFO after all is ended, and the case fails.
    bool ended = false;
    // Opening a FIFO that has no writer blocks, and finish would then wait with it. The thread
    // allows 6000 pauses of 10 ms, about a minute, before it kills the process.
    std::thread watchdog([&] {
      for (int i = 0; i < 6000 && !ended; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!ended) ::kill(run.pid(), SIGKILL);
    });
    const auto r = run.finish();
    ended = true;
    // The thread uses run and ended by reference, so it has to be joined before they go out of
    // scope. Destroying a thread that is still joinable would also end the whole test program.
    watchdog.join();
    EXPECT_EQ(r.status, c.status) << c.input << "\n" << r.err;
    EXPECT_NE(r.err.find("terravel: " + c.message + ": it is not read\n"), std::string::npos)
        << r.err;
  }
}

// Waits until `done` holds, or up to a minute on a busy machine.
template <typename Pred>
bool wait_for(Pred done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // The condition is tested before the deadline, so one that already holds returns at once.
  // Callers assert on the result, which ends the test on a timeout instead of letting it go on
  // from a wrong state.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(OutputSafety, AnInterruptRemovesEveryTemporaryFileAndEndsWithTheSignal) {
  // The statics files are written to temporary files; the map file is a FIFO
  // nobody reads, so the job waits there with the temporaries in place.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    make_world(dir);
    // Opening a FIFO for writing blocks until a reader opens it. It is written in place, so two
    // temporary files are awaited below and not three.
    ASSERT_EQ(::mkfifo((dir / "pipe.map").c_str(), 0600), 0);
    dir.write("config.dat", "w\npipe.map\nstatics.dat\nstatics.idx\n");
    testing::RunningTerravel run(dir.path(), " \r1\n0\n0\n5\n");
    ASSERT_TRUE(wait_for([&] { return temporaries(dir.path()).size() == 2; }));
    // Both statics files are complete once the map file is opened: give the
    // process a moment to reach the FIFO.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(run.pid(), sig);
    const auto r = run.finish();
    // The signal's number is added to 128: 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP.
    EXPECT_EQ(r.status, 128 + sig);
    // Comparing with an empty list, rather than asking for empty(), makes a failure print the
    // names left behind.
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(read_text(dir / "statics.idx"), "old index");
    EXPECT_EQ(read_text(dir / "statics.dat"), "old data");
  }
}

TEST(OutputSafety, AnInterruptedFullSizeCompileLeavesTheOldWorld) {
  TempDir dir;
  // At full size the map takes long enough to write for a look every 2 ms to catch its temporary
  // file. That of a 16 x 16 world could come and go between two looks.
  make_world(dir, 6144, 4096);
  testing::RunningTerravel run(dir.path(), " \r1\n0\n0\n5\n");
  // Interrupted while the map file is being written.
  ASSERT_TRUE(wait_for([&] {
    // A temporary name ends in the name of the output it is for, so the suffix tells the map's
    // file from those of the statics.
    for (const std::string& n : temporaries(dir.path()))
      if (n.ends_with("-world.map")) return true;
    return false;
  }));
  ::kill(run.pid(), SIGINT);
  const auto r = run.finish();
  EXPECT_EQ(r.status, 128 + SIGINT) << r.out << r.err;
  EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(read_text(dir / "world.map"), "old map");
  EXPECT_EQ(read_text(dir / "statics.idx"), "old index");
  EXPECT_EQ(read_text(dir / "statics.dat"), "old data");
}

// Whether process `pid` waits for a lock (Linux lists waiters in /proc/locks).
bool waits_for_a_lock(pid_t pid) {
  // The spaces around the id keep 123 from matching inside 1234. If the list cannot be opened, the
  // loop does not run and the answer is false.
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos &&
        line.find(" " + std::to_string(pid) + " ") != std::string::npos)
      return true;
  return false;
}

TEST(OutputSafety, ASecondCompileOfTheSameWorldIsRefusedOrWaits) {
  TempDir dir;
  make_world(dir);
  // The first compile holds the lock while it waits for a reader of its map file.
  ASSERT_EQ(::mkfifo((dir / "pipe.map").c_str(), 0600), 0);
  dir.write("config.dat", "w\npipe.map\nstatics.dat\nstatics.idx\n");
  testing::RunningTerravel first(dir.path(), "", "1", {"compile"});
  // Two temporary files show that the first compile is past taking the lock. Starting the next one
  // earlier could let that one take it.
  ASSERT_TRUE(wait_for([&] { return temporaries(dir.path()).size() == 2; }));

  const auto refused = testing::run_terravel_with_args(dir.path(), {"compile", "--statics", "3"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "") << "a refused compile prints none of the job's lines";
  EXPECT_EQ(refused.err, "terravel: this world is being compiled by process " +
                             std::to_string(first.pid()) +
                             " (it holds .terravel-busy); wait for it to end, or run compile "
                             "with --wait\n");
  EXPECT_EQ(read_text(dir / "statics.idx"), "old index");
  EXPECT_TRUE(fs::exists(dir / ".terravel-busy")) << "the refused one leaves the lock alone";

  testing::RunningTerravel second(dir.path(), "", "1", {"compile", "--wait"});
  // The map's reader may be opened only once the second compile is blocked. Otherwise the first
  // could end before the second asks for the lock, and the waiting line expected below would not
  // be printed.
  ASSERT_TRUE(wait_for([&] { return waits_for_a_lock(second.pid()); }));
  // Now read the map of both, one after the other.
  const int reader = ::open((dir / "pipe.map").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  bool done = false;
  // Both compiles write through the one open descriptor. A read gives 0 while no writer has the
  // FIFO open and -1 while it is empty, so both mean "try again". A writer blocks when the pipe is
  // full, so draining has to go on while finish waits.
  std::thread drain([&] {
    char buffer[1 << 16];
    while (!done)
      if (::read(reader, buffer, sizeof buffer) <= 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  const auto a = first.finish();
  const auto b = second.finish();
  done = true;
  // Joined before the descriptor is closed, so that the thread does not read from a closed one.
  drain.join();
  ::close(reader);
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.err, "terravel: waiting for process " + std::to_string(first.pid()) +
                       " to finish compiling this world (it holds .terravel-busy)\n" + a.err)
      << "one line more than the first compile's warnings";
  EXPECT_EQ(b.out, a.out) << "the job's lines are those of any compile";
  EXPECT_NE(read_text(dir / "statics.idx"), "old index");
  EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dir / ".terravel-busy")) << "the last one removes the lock file";
}

// The id of a process that has ended.
pid_t ended_process() {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and the buffered output that the child inherited from the test
  // program.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  // waitpid has reaped the child by now. Unreaped, it would keep its id and still look like an
  // existing process.
  return child;
}

TEST(OutputSafety, ALaterRunRemovesTheTemporaryFilesOfEndedProcessesOnly) {
  TempDir dir;
  make_world(dir);
  const std::string dead = std::to_string(ended_process());
  const std::string alive = std::to_string(::getpid());
  const std::string prefix(common::kTemporaryPrefix);
  // The form is the prefix, a process id, twelve letters or digits and the output's name, with
  // hyphens between the last three.
  const std::string stale = prefix + dead + "-aB3dEf9hIjK1-world.map";
  dir.write(stale, "left by a killed compile");
  // Each name departs from the stale one in one respect, so a file deleted by mistake points to
  // the part that was not checked.
  const std::vector<std::string> kept = {
      prefix + alive + "-aB3dEf9hIjK1-world.map",    // a running process's
      prefix + dead + "-aB3dEf9hIjK-world.map",      // one letter short
      prefix + dead + "-aB3dEf9hIjK1-",              // no name
      prefix + dead + "x-aB3dEf9hIjK1-world.map",    // not a number
      "tvpart-" + dead + "-aB3dEf9hIjK1-world.map",  // not hidden
  };
  for (const std::string& k : kept) dir.write(k, "keep");
  // The name fits the form in full, but a folder is left alone.
  fs::create_directory(dir / (prefix + dead + "-aB3dEf9hIjK2-folder"));

  const auto r = run_terravel(dir.path(), " \r1\n0\n0\n5\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "terravel: removed 1 temporary file left by processes that ended: " + stale + "\n");
  EXPECT_FALSE(fs::exists(dir / stale));
  for (const std::string& k : kept) EXPECT_EQ(read_text(dir / k), "keep") << k;
  EXPECT_TRUE(fs::is_directory(dir / (prefix + dead + "-aB3dEf9hIjK2-folder")));
}

TEST(OutputSafety, AnOutputThroughStandardOutputIsWrittenIntoItNotOverIt) {
  // Standard output goes to a file (RunningTerravel's log): the statics index
  // named as /dev/stdout lands in that file, after the lines printed before it.
  for (const char* path : {"/dev/stdout", "/proc/self/fd/1", "/dev/fd/1"}) {
    SCOPED_TRACE(path);
    TempDir dir;
    make_world(dir);
    dir.write("config.dat", std::string("w\nworld.map\nstatics.dat\n") + path + "\n");
    const auto r = run_terravel(dir.path(), " \r3\n0\n0\n5\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // This line was printed before the index was written, so truncating the file or renaming
    // another over it would have lost it.
    EXPECT_NE(r.out.find("SYS|Clear Arrays"), std::string::npos) << "the log was replaced";
    EXPECT_NE(r.out.find("Done"), std::string::npos);
    EXPECT_EQ(read_text(dir / "statics.idx"), "old index");
    EXPECT_NE(read_text(dir / "statics.dat"), "old data");
  }
}

TEST(OutputSafety, TheImageOfADiffGetsTheChecksOfEveryOutput) {
  TempDir a, b;
  make_world(a);
  make_world(b);
  // The paths are absolute because the program runs inside the first world, and the messages
  // repeat them as given.
  const std::string b_map = (b / "world.map").string(), b_karte = (b / "bmp/karte.bmp").string();
  const std::string karte = read_text(b / "bmp/karte.bmp");
  struct Case {
    std::string image, message;
  } cases[] = {
      {b_map, "terravel: the image of the changes " + b_map +
                  " (--image) is the same file as the input " + b_map + "\n"},
      {b_karte, "terravel: the image of the changes " + b_karte +
                    " (--image) is the same file as the input " + b_karte + "\n"},
      {(a / "statics.idx").string(), "is the same file as the input"},
      {(a / "scripts").string(), "is a folder"},
      {"", "terravel diff: option '--image' needs a file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const auto r = testing::run_terravel_with_args(
        a.path(), {"diff", a.path().string(), b.path().string(), "--image", c.image});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_text(b / "world.map"), "old map");
  EXPECT_EQ(read_text(b / "bmp/karte.bmp"), karte);
  EXPECT_EQ(read_text(a / "statics.idx"), "old index");
}

}  // namespace
}  // namespace terravel
