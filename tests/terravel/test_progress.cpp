// The progress line, the quiet console and the stage timer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/errors.h"
#include "core/progress.h"

namespace terravel {
namespace {

// Collects what the progress line writes.
class LineCapture {
 public:
  // The progress output is shared by the whole program, so only one capture should be alive at a
  // time.
  LineCapture() : file_(std::tmpfile()) { set_progress_output(file_); }
  ~LineCapture() {
    // Detached before the file is closed, so that no later progress line goes to a closed stream.
    set_progress_output(nullptr);
    std::fclose(file_);
  }
  // May be called repeatedly while a line is still being drawn: reading up to the end of the file
  // leaves the position there, so later writes append and the next call returns the whole text
  // again.
  std::string text() {
    std::fflush(file_);
    std::string s;
    std::rewind(file_);
    // An int, so that EOF stays distinct from a byte of 0xFF.
    for (int c; (c = std::fgetc(file_)) != EOF;) s.push_back(static_cast<char>(c));
    return s;
  }

 private:
  std::FILE* file_;
};

std::size_t count(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

TEST(Progress, TheLineShowsEachPercentageOnceAndIsErasedAtTheEnd) {
  struct Case {
    int total;
    // For 7 steps the line is drawn at 0% and after each step, 8 times; for 768 many steps share a
    // percentage and only the 101 different values are drawn.
    int draws;  // 0% to 100%, or every step when there are fewer than 100
  } cases[] = {{768, 101}, {4096, 101}, {7, 8}, {1, 2}};
  for (const Case& c : cases) {
    LineCapture line;
    {
      // The inner block destroys the counter before the text is read, since its destructor makes
      // the final erasure.
      ProgressCount progress("writing", c.total);
      for (int i = 0; i < c.total; ++i) progress.step();
    }
    const std::string out = line.text();
    SCOPED_TRACE(c.total);
    EXPECT_EQ(count(out, "\rterravel: writing "), static_cast<std::size_t>(c.draws)) << out;
    EXPECT_EQ(out.find("\rterravel: writing 0%\x1b[K"), 0u) << out;
    EXPECT_NE(out.find("\rterravel: writing 100%\x1b[K"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 4), "\r\x1b[K") << "erased at the end";
    // The erase code of a drawn line follows its text, not a carriage return, so only a bare
    // erasure matches.
    EXPECT_EQ(count(out, "\r\x1b[K"), 1u);
  }
}

TEST(Progress, ConsoleTextAndWarningsEraseTheLineFirstAndNothingShowsWithoutAnOutput) {
  {
    LineCapture line;
    ProgressCount progress("converting", 10);
    progress.step();
    // Even empty text erases the line.
    say("");
    EXPECT_EQ(line.text(),
              "\rterravel: converting 0%\x1b[K\rterravel: converting 10%\x1b[K\r\x1b[K");
    // Draws the line again, so that the warning has something to erase; the counter is still
    // alive, so its own final erasure is not among the two counted below.
    progress.step();
    ::testing::internal::CaptureStderr();  // the warning itself
    warn("something");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(line.text(), "\r\x1b[K"), 2u);
  }
  set_progress_output(nullptr);  // as when standard error is no terminal
  ::testing::internal::CaptureStderr();
  {
    ProgressCount progress("converting", 10);
    for (int i = 0; i < 10; ++i) progress.step();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A quiet scope gives back the console as it found it, so that a quiet job
// run inside another (check inside view, a replay inside explain) leaves the
// outer one quiet; one that is off, or left, prints again.
TEST(QuietConsole, SilencesItsScopeOnlyAndGivesBackTheOuterState) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  say("a\n");
  {
    QuietConsole quiet;
    say("b\n");
    {
      QuietConsole inner;
      say("c\n");
    }
    // Still silent: the end of the inner scope restores the state it found instead of switching
    // printing on.
    say("d\n");
  }
  say("e\n");
  {
    QuietConsole off(QuietConsole::kStdout, false);
    say("f\n");
  }
  {
    // This mode silences printf as well, while the default one is used here only against say.
    QuietConsole nothing(QuietConsole::kStdout);
    say("g\n");
    std::printf("h\n");
    {
      QuietConsole lines;
      say("i\n");
    }
    std::printf("j\n");
  }
  {
    // Output to stdout is sent to stderr for this scope, which is why "k" is the only text
    // captured there.
    QuietConsole apart(QuietConsole::kToStderr);
    std::printf("k\n");
  }
  std::printf("l\n");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "k\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\ne\nf\nl\n");
  EXPECT_FALSE(quiet_console);
}

TEST(StageTimer, RecordsEachStageInOrderAndTabulatesThem) {
  // The list is shared by the whole process and may hold stages from earlier tests.
  stage_times().clear();
  {
    // next() closes "tables" and opens "converting", which is recorded only when the timer is
    // destroyed, so the block must end before the list is checked.
    StageTimer stages("tables");
    stages.next("converting");
    // Volatile keeps the compiler from removing the loop.
    volatile double sink = 0;
    for (int i = 0; i < 1000000; ++i) sink = sink + i;
  }
  ASSERT_EQ(stage_times().size(), 2u);
  EXPECT_EQ(stage_times()[0].name, "tables");
  EXPECT_EQ(stage_times()[1].name, "converting");
  for (const StageTime& t : stage_times()) {
    // Zero is allowed, as a stage can be shorter than the clock's resolution.
    EXPECT_GE(t.wall_seconds, 0);
    EXPECT_GE(t.user_seconds, 0);
    EXPECT_GE(t.system_seconds, 0);
  }
  const std::string table = stage_time_table("compile");
  EXPECT_EQ(table.find("compile "), 0u) << table;
  // The leading newline ties each name to the start of a row.
  for (const char* part : {"\ntables ", "\nconverting ", "\ntotal ", "\npeak resident memory: "})
    EXPECT_NE(table.find(part), std::string::npos) << part << "\n" << table;
}

}  // namespace
}  // namespace terravel
