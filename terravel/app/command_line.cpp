/*
 * Turns the program's arguments into jobs and runs them. dispatch() applies the options before the
 * first command at once, splits the other words into calls, has each command's parser turn its
 * words into a function, and only then runs those functions, so that a usage error in any command
 * stops the call before a job has started. The parsers read through ArgReader, which throws
 * UsageError; run_command_line() turns that into a message and an exit status. The functions share
 * one Session, which carries the World, the global quiet flag and the answers of a compile to the
 * extractions after it.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/check.h"
#include "app/diff.h"
#include "app/explain.h"
#include "app/incremental.h"
#include "app/jobs.h"
#include "app/new_world.h"
#include "app/palette.h"
#include "app/watch.h"
#include "app/world_settings.h"
#include "common/platform.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/progress.h"
#include "core/scan.h"
#include "version_info.h"

namespace terravel::cli {

namespace {

// Words match exactly, in lower case. The command goes into the error so that run_command_line()
// can point to that command's help; dispatch() passes an empty one for the option before any
// command, which points to the general help.
ColourMode colour_mode_from(const std::string& when, std::string_view command) {
  if (when == "auto") return ColourMode::automatic;
  if (when == "always") return ColourMode::always;
  if (when == "never") return ColourMode::never;
  throw UsageError("option '--color' expects auto, always or never, not '" + when + "'", command);
}

// Only compile has --draws, so the error names that command outright.
DrawMode draw_mode_from(const std::string& mode) {
  if (mode == "sequential") return DrawMode::sequential;
  if (mode == "local") return DrawMode::local;
  throw UsageError("option '--draws' expects local or sequential, not '" + mode + "'", "compile");
}

// --color=WHEN among a command's options: takes effect at once.
bool colour_option(ArgReader& in, std::string_view command) {
  // option() accepts both --color=never and --color never. False means that no word was consumed,
  // so the caller can try its next option.
  if (!in.option("--color")) return false;
  set_colour_mode(colour_mode_from(in.word(), command));
  return true;
}

// The options every job command takes.
struct JobOptions {
  // Quiet for this command alone; run_job() also honours the quiet of the whole session, and
  // either one is enough.
  bool quiet = false;
  bool timings = false;
};

// True when the word was one of these and has been consumed. On false the reader has not moved,
// which lets callers end their chain with this test and then reject().
bool job_option(ArgReader& in, JobOptions& options) {
  if (in.flag("--quiet") || in.flag("-q")) {
    options.quiet = true;
    return true;
  }
  if (in.flag("--timings")) {
    options.timings = true;
    return true;
  }
  return false;
}

// Runs one job of the menu; the status is the menu's.
template <typename Job>
int run_job(const char* name, Session& session, const JobOptions& options, Job job) {
  {
    // Lives only to the end of this block, so standard output is back to normal before the timings
    // and before the next command of the call. The job's own quiet and the session's add up.
    QuietConsole silenced(QuietConsole::kStdout, options.quiet || session.quiet);
    // Commands of one call share the stage times; without the clearing, the table of extract-karte
    // after compile would list the compile's stages too.
    stage_times().clear();
    job(session.world());
  }
  if (options.timings) {
    // Standard output is buffered and the table goes to standard error. Flushing first keeps the
    // table behind the job's own lines when both end up in one place.
    std::fflush(stdout);
    std::fputs(stage_time_table(name).c_str(), stderr);
  }
  // The job's return value is not looked at: a failure it has reported without throwing is known
  // only through had_trouble(). An exception passes straight through and skips the timings.
  return had_trouble() ? kExitTrouble : kExitOk;
}

// A rectangle's bounds in the order MINX MINY MAXX MAXY; the menu clamps what
// it is given, the command line refuses reversed bounds.
void check_rect_order(const Rect& r) {
  // Equal bounds pass, since only lo > hi is refused. For --rect 20 0 10 5 the x check throws with
  // (20 > 10).
  auto check = [](std::int32_t lo, std::int32_t hi, const char* axis) {
    if (lo > hi)
      throw UsageError(std::string("option '--rect' has its ") + axis + " bounds reversed (" +
                           std::to_string(lo) + " > " + std::to_string(hi) +
                           "); give MINX MINY MAXX MAXY, the minimum first",
                       "compile");
  };
  // The x axis goes first, so with both axes reversed the message is about x.
  check(r.min_x, r.max_x, "x");
  check(r.min_y, r.max_y, "y");
}

// The options that override a world's settings for one run (compile, watch,
// view --watch).
bool settings_option(ArgReader& in, WorldSettings& asked) {
  // An option that is not given leaves its field unset. settings_with() relies on that to let the
  // file's value stand, and parse_view() to tell that no setting was asked for.
  if (in.option("--statics")) {
    // The number is not limited to 1, 2 and 3 here; parse_compile() hands it to
    // statics_mode_from_answer() for its meaning.
    asked.statics = in.number();
  } else if (in.flag("--mapz-bmp")) {
    asked.altitude_bitmap = true;
  } else if (in.option("--factor")) {
    asked.factor = in.number();
  } else if (in.option("--seed")) {
    // Read by seed() and not number(), as seeds go up to 4294967295, beyond a signed 32-bit
    // number.
    asked.seed = in.seed();
  } else if (in.flag("--strict")) {
    asked.strict = true;
  } else {
    // Nothing was consumed, so the caller may go on to its own options or reject the word.
    return false;
  }
  return true;
}

// The settings file of the world in the current folder (after -C) under the
// flags of the command line; a file that cannot be used is refused.
WorldSettings settings_with(const WorldSettings& asked, std::string_view command) {
  // Runs while the words are parsed, when dispatch() has already applied -C. A settings file that
  // cannot be used therefore stops the whole call before its first job.
  std::string error;
  const std::optional<WorldSettings> file = load_world_settings(error);
  if (!file) throw UsageError(error, command);
  // What was asked for on the command line goes over the values of the file.
  return overlay(*file, asked);
}

// compile --strict: the check's findings on standard error, and false when
// one of them is an error or a warning (nothing is written then).
bool passes_strict_check() {
  const std::vector<Finding> findings = check_world();
  // A passing check prints nothing, so findings that do not change the status, such as notes, are
  // dropped here.
  if (check_status(findings) == kExitOk) return true;
  // Once the check fails, all findings are printed, the harmless ones included.
  for (const Finding& f : findings) print_finding(f, stderr);
  std::fflush(stdout);
  std::fprintf(stderr, "terravel: error: compile --strict: %s; nothing was written\n",
               check_summary(findings).c_str());
  return false;
}

// compile --incremental: the world's state gives the settings; a flag that
// says otherwise is a usage error.
int run_incremental(Session& session, const JobOptions& options, const IncrementalFlags& flags) {
  // Filled by the job through the reference capture. That works because run_job() calls the job
  // before it returns.
  IncrementalResult result;
  const int status = run_job("compile", session, options,
                             [&](World& world) { result = run_incremental_compile(world, flags); });
  // Kept for extraction commands later in the same call, which receive these answers. If the job
  // throws, this line is not reached and the session keeps what it had.
  session.compiled = result.answers;
  std::fflush(stdout);
  // The status was taken before this warning, so the message about what was done does not alter
  // the result returned here.
  warn("compile --incremental: " + result.message);
  return status;
}

// The flags that do not go with --incremental: the state gives what they would.
void check_incremental_flags(const CompileAnswers& answers) {
  // Null when neither option was given. With both, --rect is the one named.
  const char* clash = answers.custom_rect ? "--rect" : answers.update ? "--update" : nullptr;
  if (clash)
    throw UsageError(std::string("option '") + clash +
                         "' does not go with '--incremental': the world's state gives it",
                     "compile");
}

// Checks everything that can be known from the words and the settings file, then returns one of
// two functions: the incremental compile or the full one. What depends on the other commands of
// the call is left to the moment the function runs.
Run parse_compile(const Args& args) {
  ArgReader in("compile", args);
  CompileAnswers answers;
  WorldSettings asked;
  JobOptions options;
  bool incremental = false;
  // Remembers that sequential was asked for on the command line. The settings file may say
  // sequential too, and that must not count as a clash with --incremental.
  bool sequential_asked = false;
  while (!in.done()) {
    // The empty body is intended: settings_option() has already stored the value and consumed the
    // words.
    if (settings_option(in, asked)) {
    } else if (in.flag("--incremental")) {
      incremental = true;
    } else if (in.option("--rect")) {
      answers.custom_rect = true;
      // One option with four values. In --rect=0 0 10 10 the first comes from behind the equals
      // sign and the other three from the words after it. Separate statements fix the order of
      // reading, which arguments of a single call would not.
      answers.rect.min_x = in.number();
      answers.rect.min_y = in.number();
      answers.rect.max_x = in.number();
      answers.rect.max_y = in.number();
    } else if (in.option("--draws")) {
      asked.draws = draw_mode_from(in.word());
      // The last --draws wins, so --draws sequential --draws local leaves this false.
      sequential_asked = asked.draws == DrawMode::sequential;
    } else if (in.flag("--update")) {
      answers.update = true;
    } else if (in.flag("--wait")) {
      answers.wait_for_lock = true;
    } else if (colour_option(in, "compile")) {
    } else if (!job_option(in, options)) {
      // Throws, which also keeps the loop from standing still on a word that no branch has
      // consumed.
      in.reject();
    }
  }
  // Comes before the rules of --incremental, so --incremental --update without a rectangle gets
  // this message. The options may stand in any order because the test waits for the end of the
  // loop.
  if (answers.update && !answers.custom_rect)
    throw UsageError("option '--update' needs '--rect MINX MINY MAXX MAXY'", "compile");
  if (answers.custom_rect) check_rect_order(answers.rect);
  const WorldSettings settings = settings_with(asked, "compile");
  // Strict only when an option or the settings file says so.
  const bool strict = settings.strict.value_or(false);
  // Draws given as local are accepted together with --incremental; only sequential ones from the
  // command line are refused.
  if (incremental) {
    check_incremental_flags(answers);
    if (sequential_asked)
      throw UsageError("'--incremental' compiles with local draws, not '--draws sequential'",
                       "compile");
    IncrementalFlags flags;
    flags.settings = settings;
    flags.wait_for_lock = answers.wait_for_lock;
    // The function is mutable because it completes its own copy of flags when it runs.
    return [options, flags, strict](Session& session) mutable {
      if (strict && !passes_strict_check()) return kExitFindings;
      // Cannot be settled while parsing: compile is parsed before the extraction commands, and
      // dispatch() sets these session flags as it reaches them.
      flags.extract_karte_after = session.extract_karte;
      flags.extract_mapz_after = session.extract_mapz;
      return run_incremental(session, options, flags);
    };
  }
  // From here on the full compile. Settings given neither as an option nor in the file fall back
  // to sequential draws, statics mode 1, no altitude bitmap and factor 100.
  answers.draws = settings.draws.value_or(DrawMode::sequential);
  answers.statics = statics_mode_from_answer(settings.statics.value_or(1));
  answers.bitmap =
      settings.altitude_bitmap.value_or(false) ? BitmapMode::altitude : BitmapMode::none;
  // The field holds a function, so the settled number is wrapped in one that returns it without
  // asking anybody.
  answers.item_factor = [factor = settings.factor.value_or(100)] { return factor; };
  answers.warn_unnamed_colours = true;
  // The seed travels as an optional beside the answers, because a missing one is chosen only when
  // the compile starts.
  return [answers, seed = settings.seed, options, strict](Session& session) mutable {
    // A refused check returns before session.compiled is set. Extraction commands of the same call
    // still run then, and they get a null pointer for the answers.
    if (strict && !passes_strict_check()) return kExitFindings;
    // Tests whether a seed is present, not its value, so --seed 0 is a seed like any other. The
    // answers then hold the number in use, and the session's copy below has it as well.
    answers.seed = seed ? *seed : compile_seed();
    answers.extract_karte_after = session.extract_karte;
    answers.extract_mapz_after = session.extract_mapz;
    // Stored before the job starts and after the seed and extraction flags are filled in, so later
    // commands see the complete answers.
    session.compiled = answers;
    return run_job("compile", session, options,
                   [&](World& world) { run_compile_job(world, answers); });
  };
}

// The extraction commands take only the job options.
JobOptions parse_extraction(const char* name, const Args& args) {
  // The name serves the messages: a wrong option is reported under the extraction command it was
  // given to.
  ArgReader in(name, args);
  JobOptions options;
  while (!in.done())
    if (!job_option(in, options)) in.reject();
  return options;
}

Run parse_extract_karte(const Args& args) {
  // parse_extraction() runs as the function is built, not when it is called, so a bad option
  // throws before any job of the call.
  return [options = parse_extraction("extract-karte", args)](Session& session) {
    return run_job("extract-karte", session, options, [&](World& world) {
      run_colour_extraction_job(world, session.tokens,
                                session.compiled ? &*session.compiled : nullptr);
    });
  };
}

// Works as the extraction above it. The answers are a null pointer here too unless a compile has
// left some in the session.
Run parse_extract_mapz(const Args& args) {
  return [options = parse_extraction("extract-mapz", args)](Session& session) {
    return run_job("extract-mapz", session, options, [&](World& world) {
      run_altitude_extraction_job(world, session.tokens,
                                  session.compiled ? &*session.compiled : nullptr);
    });
  };
}

// Two forms share one parser: two folders as plain words, or single files after --map. Which one
// was meant is decided after the loop, so options and folders may be mixed in any order.
Run parse_diff(const Args& args) {
  ArgReader in("diff", args);
  DiffArguments diff;
  std::vector<std::string> folders;
  bool maps = false;
  JobOptions options;
  while (!in.done()) {
    if (in.option("--image")) {
      diff.image = common::utf8_path(in.word());
      // Catches --image= with nothing behind it, which word() would hand on as an empty text.
      if (diff.image.empty()) throw UsageError("option '--image' needs a file name", "diff");
    } else if (in.option("--map")) {
      maps = true;
      // Both names are read here, old before new; a missing second one is reported as a value that
      // --map needs.
      diff.old_world = common::utf8_path(in.word());
      diff.new_world = common::utf8_path(in.word());
    } else if (in.option("--statics")) {
      diff.statics = true;
      // Four names in a fixed order, index before data and old before new. Swapping two of these
      // lines would silently compare the wrong files.
      diff.old_index = common::utf8_path(in.word());
      diff.old_data = common::utf8_path(in.word());
      diff.new_index = common::utf8_path(in.word());
      diff.new_data = common::utf8_path(in.word());
    } else if (in.option("--format")) {
      const std::string format = in.word();
      if (format != "text" && format != "json")
        throw UsageError("option '--format' expects text or json, not '" + format + "'", "diff");
      diff.json = format == "json";
    } else if (in.flag("--verbose") || in.flag("-v")) {
      diff.verbose = true;
    } else if (in.plain()) {
      // Collected without a limit; the count is judged after the loop, when it is known whether
      // --map was given.
      folders.push_back(in.word());
    } else if (!job_option(in, options)) {
      in.reject();
    }
  }
  // The order of these tests picks the message. After them there are either two folders and no
  // --map, or --map and no folders.
  if (maps && !folders.empty())
    throw UsageError("give two world folders or '--map A B', not both", "diff");
  if (!maps && folders.size() != 2)
    throw UsageError("two world folders are needed (or '--map A B')", "diff");
  if (diff.statics && !maps) throw UsageError("option '--statics' goes with '--map'", "diff");
  diff.folders = !maps;
  if (!maps) {
    // Both places exist, because without --map any count but two has thrown above.
    diff.old_world = common::utf8_path(folders[0]);
    diff.new_world = common::utf8_path(folders[1]);
  }
  // Does not go through run_job(): a comparison needs no World from the session, and its own
  // status must come back, where 1 means that the worlds differ.
  return [diff, options](Session& session) {
    QuietConsole silenced(QuietConsole::kStdout, options.quiet || session.quiet);
    return run_diff(diff);
  };
}

Run parse_palette(const Args& args) {
  // Has its own quiet option instead of job_option(), so --timings is an unknown option here.
  ArgReader in("palette", args);
  PaletteOptions options;
  while (!in.done()) {
    if (in.option("--format")) {
      const std::string format = in.word();
      if (format == "gpl")
        options.format = PaletteFormat::gpl;
      else if (format == "act")
        options.format = PaletteFormat::act;
      else if (format == "txt")
        options.format = PaletteFormat::txt;
      else
        throw UsageError("option '--format' expects gpl, act or txt, not '" + format + "'",
                         "palette");
    } else if (in.option("--output") || in.option("-o")) {
      // Taken as it stands, without conversion to a path; per the help, a single '-' means
      // standard output.
      options.output = in.word();
    } else if (in.flag("--quiet") || in.flag("-q")) {
      options.quiet = true;
    } else {
      in.reject();
    }
  }
  return [options](Session& session) {
    // The captured options are constant inside the function, so the session's quiet is merged into
    // a copy.
    PaletteOptions run = options;
    run.quiet = run.quiet || session.quiet;
    return run_palette(run);
  };
}

// Null until set_view_runner() is called. This keeps the command known, with its help and its
// option checks, in a program that has no viewer.
ViewRunner view_runner = nullptr;

Run parse_view(const Args& args) {
  ArgReader in("view", args);
  ViewOptions options;
  while (!in.done()) {
    if (in.option("--port")) {
      // The whole range of port numbers is allowed, 0 included, which asks for a free one. A value
      // such as 70000 is refused here, before a server is tried.
      options.port = in.number(0, 65535);
    } else if (in.option("--bind")) {
      options.bind = in.word();
      if (options.bind.empty()) throw UsageError("option '--bind' needs an address", "view");
    } else if (in.option("--against")) {
      options.against = in.word();
      if (options.against.empty()) throw UsageError("option '--against' needs a folder", "view");
    } else if (in.flag("--watch")) {
      options.watch = true;
    } else if (settings_option(in, options.settings)) {
    } else if (!in.flag("--open")) {
      in.reject();
    } else {
      options.open = true;
    }
  }
  // Compares with a default WorldSettings, so any single field that was set is enough to demand
  // --watch.
  if (!(options.settings == WorldSettings{}) && !options.watch)
    throw UsageError(
        "options --seed, --factor, --statics, --mapz-bmp and --strict go with '--watch': "
        "without it the viewer compiles nothing",
        "view");
  return [options](Session&) {
    // Looked up when the command runs and not when it is parsed. Without a runner the words have
    // still been checked, and the user gets the message below with the trouble status.
    if (view_runner) return view_runner(options);
    std::fflush(stdout);
    std::fputs("terravel: error: view is not available in this build (it has no viewer)\n", stderr);
    return kExitTrouble;
  };
}

// Declared ahead because the two need each other: the command table holds parse_help, and
// parse_help looks names up in that table.
Run parse_help(const Args& args);

Run parse_watch(const Args& args) {
  ArgReader in("watch", args);
  WatchOptions options;
  // Unlike parse_compile(), this does not read the settings file: run_watch() receives only what
  // the command line asked for.
  while (!in.done()) {
    if (in.flag("--once")) {
      options.once = true;
    } else if (in.flag("--no-extract")) {
      options.extract = false;
    } else if (!settings_option(in, options.asked)) {
      in.reject();
    }
  }
  return [options](Session&) { return run_watch(options); };
}

// Takes exactly one plain word, the folder, and no options.
Run parse_new(const Args& args) {
  ArgReader in("new", args);
  std::optional<std::string> folder;
  while (!in.done()) {
    // Tests for a second folder before reading it, so reject() still stands on that word and names
    // it.
    if (!in.plain() || folder) in.reject();
    folder = in.word();
  }
  // An empty text is refused like a missing one.
  if (!folder || folder->empty()) throw UsageError("give the folder of the new world", "new");
  return [folder = common::utf8_path(*folder)](Session&) { return run_new_world(folder); };
}

// Reads the options of check. The findings are produced by run_check() when the returned function
// runs, and its status is passed on unchanged.
Run parse_check(const Args& args) {
  ArgReader in("check", args);
  CheckOptions options;
  while (!in.done()) {
    if (in.flag("--quiet") || in.flag("-q")) {
      options.quiet = true;
    } else if (in.option("--format")) {
      const std::string format = in.word();
      if (format == "text")
        options.format = CheckFormat::text;
      else if (format == "json")
        options.format = CheckFormat::json;
      else if (format == "sarif")
        options.format = CheckFormat::sarif;
      else
        throw UsageError("option '--format' expects text, json or sarif, not '" + format + "'",
                         "check");
    } else if (!colour_option(in, "check")) {
      in.reject();
    }
  }
  // The session's quiet is merged at run time into a copy, as for palette.
  return [options](Session& session) {
    CheckOptions run = options;
    run.quiet = run.quiet || session.quiet;
    return run_check(run);
  };
}

Run parse_explain(const Args& args) {
  ArgReader in("explain", args);
  ExplainOptions options;
  std::vector<std::int32_t> place;
  while (!in.done()) {
    if (in.option("--format")) {
      const std::string format = in.word();
      if (format != "text" && format != "json")
        throw UsageError("option '--format' expects text or json, not '" + format + "'", "explain");
      options.json = format == "json";
    } else if (in.plain()) {
      // A third number is refused before it is read, so the message calls it an unexpected
      // argument.
      if (place.size() == 2) in.reject();
      place.push_back(in.number());
    } else {
      in.reject();
    }
  }
  if (place.size() != 2) throw UsageError("give the cell as X Y", "explain");
  // Cells count from 0, so 6143 and 4095 are the last ones and an X of 6144 is refused. The count
  // test above has to come first, or place[1] might not exist.
  if (place[0] < 0 || place[0] >= kMapWidth || place[1] < 0 || place[1] >= kMapHeight)
    throw UsageError("the cell (" + std::to_string(place[0]) + ", " + std::to_string(place[1]) +
                         ") lies outside the map (0..6143, 0..4095)",
                     "explain");
  options.x = place[0];
  options.y = place[1];
  return [options](Session&) { return run_explain(options); };
}

// The options of every job command in its help.
#define TERRAVEL_JOB_OPTIONS_HELP                                                    \
  "  --timings       after the job, each stage's wall, user and system time, page\n" \
  "                  faults and peak resident memory on standard error\n"            \
  "  -q, --quiet     leave out the job's console lines on standard output\n"

// Rows shared by the option lists of compile and the two extraction commands. They have to stay
// above kCommands, which copies them.
const Flag kTimingsFlag{"--timings", "", "", kNoOperands,
                        "print each stage's times and the peak memory after the job"};
const Flag kQuietFlag{"--quiet", "-q", "", kNoOperands,
                      "leave out the job's console lines on standard output"};

const Flag kColourFlag{"--color", "", "WHEN", "auto always never",
                       "colour the findings: auto (on a terminal), always or never"};

// Served through global_flags(). dispatch() matches its words on its own and main_help() has its
// own text, so a new global option has to be added in all three.
const std::vector<Flag> kGlobalFlags = {
    {"-C", "", "DIR", kFolderOperands, "run as if started in DIR"},
    {"--quiet", "-q", "", kNoOperands, "leave out the jobs' console lines on standard output"},
    kColourFlag,
    {"--help", "-h", "", kNoOperands,
     "this help; 'terravel COMMAND --help' shows a command's options"},
    {"--version", "", "", kNoOperands, "the version"},
};

// The order of the rows is the order in which combined commands run and in which main_help() lists
// them: compile has to stay before the extractions that read its result. The bool after the usage
// text tells whether a command combines with others. The options listed in a row describe them and
// are not used for parsing; the parser beside them decides what is accepted.
const std::vector<Command> kCommands = {
    {"compile",
     "compile bmp/karte.bmp and bmp/mapz.bmp into the map and statics files",
     "usage: terravel compile [--statics MODE] [--mapz-bmp] [--rect MINX MINY MAXX MAXY]\n"
     "                        [--update] [--factor F] [--seed S] [--draws MODE] [--wait]\n"
     "                        [--strict] [--color=WHEN] [--timings] [--quiet]\n"
     "       terravel compile --incremental [--statics MODE] [--mapz-bmp] [--factor F]\n"
     "                        [--seed S] [--wait] [--strict] [--timings] [--quiet]\n"
     "\n"
     "Menu row 1 with the answers given as options instead of typed at the prompts.\n"
     "The world's settings file (terravel-settings.txt, beside config.dat) gives the\n"
     "defaults of --draws, --seed, --statics, --mapz-bmp, --factor and --strict; an\n"
     "option given overrides it for this run.\n"
     "\n"
     "  --statics MODE  1 statics files (the default), 2 the world-item script statics.wsc,\n"
     "                  3 static items only (no map file), anything else none\n"
     "  --mapz-bmp      also write bmp/mapz_xxl.bmp\n"
     "  --rect MINX MINY MAXX MAXY\n"
     "                  work on this rectangle only (max exclusive; default the whole map);\n"
     "                  reversed bounds are a usage error\n"
     "  --update        with --rect: write the rectangle into the existing map file,\n"
     "                  statics files or statics.wsc (and bmp/mapz_xxl.bmp); every cell\n"
     "                  outside the rectangle keeps its tile, altitude and items\n"
     "  --factor F      the factor for item probabilities (default 100)\n"
     "  --seed S        the random seed (default TERRAVEL_SEED, else the clock)\n"
     "  --draws MODE    where the random choices come from: sequential (the default and\n"
     "                  the menu's) or local (each cell's own, so that an edit changes\n"
     "                  only the cells it reaches; another world than sequential's)\n"
     "  --incremental   compile again with the settings of the world's state file\n"
     "                  (.terravel-made) if an input changed since: the same world a\n"
     "                  full compile with those settings writes. Settings (options or\n"
     "                  the settings file) other than the state's, no state, or one of\n"
     "                  sequential draws or a region update: a full compile with\n"
     "                  --draws local, said in one line\n"
     "  --wait          when another compile of this world runs, wait for it to end\n"
     "                  (default: refuse, with exit status 2)\n"
     "  --strict        run the check first; on any error or warning print its findings\n"
     "                  on standard error and stop with status 1 before writing a file\n"
     "  --color WHEN    colour the findings on standard error: auto (on a terminal,\n"
     "                  the default), always or never; NO_COLOR turns colour "
     "off\n" TERRAVEL_JOB_OPTIONS_HELP,
     true,
     parse_compile,
     {{"--statics", "", "MODE", "1 2 3", "1 statics files, 2 statics.wsc, 3 static items only"},
      {"--mapz-bmp", "", "", kNoOperands, "also write bmp/mapz_xxl.bmp"},
      {"--rect", "", "MINX MINY MAXX MAXY", kNoOperands, "work on this rectangle only"},
      {"--update", "", "", kNoOperands, "write the rectangle into the existing world"},
      {"--factor", "", "F", kNoOperands, "the factor for item probabilities"},
      {"--seed", "", "S", kNoOperands, "the random seed"},
      {"--draws", "", "MODE", "local sequential", "where the random choices come from"},
      {"--incremental", "", "", kNoOperands, "compile again what changed since the last compile"},
      {"--wait", "", "", kNoOperands, "wait for another compile of this world"},
      {"--strict", "", "", kNoOperands, "stop before writing when the check finds a mistake"},
      kColourFlag,
      kTimingsFlag,
      kQuietFlag},
     kNoOperands},
    {"extract-karte",
     "write the map file's tiles as terrain colours to bmp/karte_xxl.bmp",
     "usage: terravel extract-karte [--timings] [--quiet]\n"
     "\n"
     "Menu row 2: reads the map file that config.dat names and writes bmp/karte_xxl.bmp.\n"
     "\n" TERRAVEL_JOB_OPTIONS_HELP,
     true,
     parse_extract_karte,
     {kTimingsFlag, kQuietFlag},
     kNoOperands},
    {"extract-mapz",
     "write the map file's altitudes to bmp/mapz_xxl.bmp",
     "usage: terravel extract-mapz [--timings] [--quiet]\n"
     "\n"
     "Menu row 3: reads the map file that config.dat names and writes bmp/mapz_xxl.bmp.\n"
     "\n" TERRAVEL_JOB_OPTIONS_HELP,
     true,
     parse_extract_mapz,
     {kTimingsFlag, kQuietFlag},
     kNoOperands},
    {"check",
     "find the mistakes in the tables and bitmaps of the world before compiling",
     "usage: terravel check [--format text|json|sarif] [--color=WHEN] [--quiet]\n"
     "\n"
     "Reads every table as the compile and extraction jobs read it, then the bitmaps, and\n"
     "prints each mistake found as FILE:LINE:COLUMN: warning: MESSAGE; fix: FIX [CODE]\n"
     "(error: where a compile would stop, note: for what is often meant), then a summary\n"
     "line. Writes no file. Exit status 0 when there is no error or warning, 1 when there\n"
     "is one.\n"
     "\n"
     "  --format F      text (the default); json: an array of the findings, each with\n"
     "                  file, line, column, severity, code, message and fix; sarif: a\n"
     "                  SARIF 2.1.0 log for code scanning and editors\n"
     "  --color WHEN    auto (on a terminal, the default), always or never; NO_COLOR\n"
     "                  turns colour off\n"
     "  -q, --quiet     print only the summary line\n",
     false,
     parse_check,
     {{"--format", "", "F", "text json sarif", "the findings as text, JSON or SARIF"},
      kColourFlag,
      {"--quiet", "-q", "", kNoOperands, "print only the summary line"}},
     kNoOperands},
    {"explain",
     "tell which rules set a cell's tile, altitude and items, table by table and line by line",
     "usage: terravel explain X Y [--format text|json]\n"
     "\n"
     "Replays the last compile in memory, as .terravel-made says it was made (draw mode,\n"
     "seed, statics mode, factor, rectangle), with a trace of cell (X, Y), and prints\n"
     "stage by stage every rule that set its colour, tile, altitude and items: each as\n"
     "FILE:LINE: what it did, with the line's text, the colours it matched and, for a\n"
     "random choice, the range drawn from. Writes no file. Without a state file, or when\n"
     "the inputs changed since, it says so on standard error and explains the inputs as\n"
     "they are now.\n"
     "\n"
     "  --format F      text (the default) or json: the same as one JSON object\n",
     false,
     parse_explain,
     {{"--format", "", "F", "text json", "the explanation as text or JSON"}},
     kNoOperands},
    {"diff",
     "compare two compiled worlds: what changed, where, and a picture of it",
     "usage: terravel diff OLD NEW [--image FILE.bmp] [--format text|json] [--verbose]\n"
     "                     [--quiet]\n"
     "       terravel diff --map OLD_MAP NEW_MAP [--statics OLD_IDX OLD_DATA NEW_IDX NEW_DATA]\n"
     "                     [--image FILE.bmp] [--format text|json] [--verbose] [--quiet]\n"
     "\n"
     "Compares two world folders (the files their config.dat names; statics.wsc when\n"
     "there are no statics files) or the named files, and prints the cells whose tile,\n"
     "altitude or items changed, the blocks affected, the largest tile changes and the\n"
     "rectangle holding every change (in the order of compile --rect).\n"
     "\n"
     "  --map OLD NEW   compare these two map files\n"
     "  --statics OLD_IDX OLD_DATA NEW_IDX NEW_DATA\n"
     "                  with --map: also compare these statics files\n"
     "  --image FILE    write a 6144 x 4096 bitmap of the changes: unchanged cells dimmed\n"
     "                  in NEW's colours, changed tiles red, altitudes yellow, items magenta\n"
     "  --format F      text (the default) or json: the same figures as one JSON object\n"
     "  -v, --verbose   the loading lines of the readers on standard error\n"
     "  -q, --quiet     print nothing; the exit status tells\n"
     "\n"
     "exit status: 0 the worlds are the same, 1 they differ, 2 an error.\n",
     false,
     parse_diff,
     {{"--map", "", "OLD NEW", kFileOperands, "compare these two map files"},
      {"--statics", "", "OLD_IDX OLD_DATA NEW_IDX NEW_DATA", kFileOperands,
       "with --map: also compare these statics files"},
      {"--image", "", "FILE", kFileOperands, "write a bitmap of the changes"},
      {"--format", "", "F", "text json", "the report as text or JSON"},
      {"--verbose", "-v", "", kNoOperands, "the readers' loading lines on standard error"},
      {"--quiet", "-q", "", kNoOperands, "print nothing; the exit status tells"}},
     kFolderOperands},
    {"palette",
     "write the world's named colours as a palette file for image editors",
     "usage: terravel palette [--format gpl|act|txt] [--output FILE] [--quiet]\n"
     "\n"
     "Reads the colour tables (scripts/color_area.txt, color_coast.txt, color_mntn.txt)\n"
     "and writes each colour once, named by the words behind its record and the title of\n"
     "its texture group, as a palette that image editors load, so that a painter picks\n"
     "the exact colours. Writes palette.gpl (.act, .txt) in the world folder.\n"
     "\n"
     "  --format F      gpl (the default): a text palette with the names, loaded by the\n"
     "                  common free editors; act: a binary colour table of up to 256\n"
     "                  colours without names; txt: ';' comments and AARRGGBB lines\n"
     "  -o, --output FILE\n"
     "                  write to FILE instead ('-': standard output)\n"
     "  -q, --quiet     leave out the line that tells how many colours were written\n",
     false,
     parse_palette,
     {{"--format", "", "F", "gpl act txt", "the palette's format"},
      {"--output", "-o", "FILE", kFileOperands, "write to FILE instead of palette.FORMAT"},
      {"--quiet", "-q", "", kNoOperands, "leave out the count of colours"}},
     kNoOperands},
    {"view",
     "show the compiled world in a browser: a zoomable map with layers",
     "usage: terravel view [--port N] [--open] [--bind ADDR] [--against DIR]\n"
     "                     [--watch [--seed S] [--factor F] [--statics MODE] [--mapz-bmp]\n"
     "                     [--strict]]\n"
     "\n"
     "Reads the compiled world (the map file and statics config.dat names, bmp/karte.bmp\n"
     "and the colour tables), starts a small web server and prints its address. The page\n"
     "shows the world shaded by its altitudes, the painted karte.bmp, the altitudes, the\n"
     "item density, the changes against another world and check's findings; a click on\n"
     "a cell shows what it holds. Ctrl-C ends it.\n"
     "\n"
     "  --port N        the port (default 7310; 0: a free one)\n"
     "  --open          open the page in the default browser\n"
     "  --bind ADDR     listen on ADDR instead of 127.0.0.1 (0.0.0.0: every address);\n"
     "                  anyone who reaches it sees the world\n"
     "  --against DIR   show what changed from the world in DIR to this one\n"
     "  --watch         keep the world compiled as watch does, and after each rebuild\n"
     "                  refresh the tiles of the page that changed, keeping its view;\n"
     "                  --seed, --factor, --statics, --mapz-bmp and --strict as for watch\n",
     false,
     parse_view,
     {{"--port", "", "N", kNoOperands, "the port (0: a free one)"},
      {"--open", "", "", kNoOperands, "open the page in the default browser"},
      {"--bind", "", "ADDR", kNoOperands, "listen on ADDR instead of 127.0.0.1"},
      {"--against", "", "DIR", kFolderOperands, "show the changes from the world in DIR"},
      {"--watch", "", "", kNoOperands, "rebuild after each save and refresh the page"},
      {"--seed", "", "S", kNoOperands, "with --watch: the random seed"},
      {"--factor", "", "F", kNoOperands, "with --watch: the factor for item probabilities"},
      {"--statics", "", "MODE", "1 2 3", "with --watch: the statics mode"},
      {"--mapz-bmp", "", "", kNoOperands, "with --watch: also write bmp/mapz_xxl.bmp"},
      {"--strict", "", "", kNoOperands, "with --watch: keep the last good world on a mistake"}},
     kNoOperands},
    {"watch",
     "keep the world compiled while its bitmaps, tables and add-file are edited",
     "usage: terravel watch [--once] [--no-extract] [--seed S] [--factor F]\n"
     "                      [--statics MODE] [--mapz-bmp] [--strict]\n"
     "\n"
     "Says which folder and files it watches, compiles the world once if needed (no\n"
     "state file .terravel-made yet, one of sequential draws or a region update, other\n"
     "settings than the state's: a full compile with --draws local, said in one line;\n"
     "or inputs changed since), then waits for changes of bmp/karte.bmp, bmp/mapz.bmp,\n"
     "config.dat, terravel-settings.txt, the rule tables and addfiles/addfile.dat,\n"
     "folders replaced or created and the targets of links included. When the writer\n"
     "has finished, it runs compile --incremental and writes bmp/karte_xxl.bmp, and\n"
     "prints one line with the time of day: 'rebuilt:' with what changed, the cells\n"
     "recompiled, the time from the save to the files written and the count of\n"
     "warnings, or 'unchanged:' when the save left the world as compiled. A rebuild\n"
     "that fails (a bitmap or table that cannot be used, the extraction) is reported\n"
     "on standard error and tried again at the next change; the world stays as it\n"
     "was. Another compile of the world is waited for. A folder without config.dat\n"
     "ends with status 2. Ctrl-C ends it.\n"
     "\n"
     "  --once          compile once if anything changed, then end\n"
     "  --no-extract    do not write bmp/karte_xxl.bmp\n"
     "  --seed S, --factor F, --statics MODE, --mapz-bmp\n"
     "                  as for compile, over the world's settings file; settings other\n"
     "                  than the world was made with are a full compile\n"
     "  --strict        check before each rebuild; on an error or a warning print the\n"
     "                  findings and keep the last good world\n",
     false,
     parse_watch,
     {{"--once", "", "", kNoOperands, "compile once if anything changed, then end"},
      {"--no-extract", "", "", kNoOperands, "do not write bmp/karte_xxl.bmp"},
      {"--seed", "", "S", kNoOperands, "the random seed"},
      {"--factor", "", "F", kNoOperands, "the factor for item probabilities"},
      {"--statics", "", "MODE", "1 2 3", "1 statics files, 2 statics.wsc, 3 static items only"},
      {"--mapz-bmp", "", "", kNoOperands, "also write bmp/mapz_xxl.bmp"},
      {"--strict", "", "", kNoOperands, "keep the last good world when the check finds a mistake"}},
     kNoOperands},
    {"new",
     "make a new world to paint: the example tables, blank canvases, settings, compiled once",
     "usage: terravel new DIR\n"
     "\n"
     "Makes the folder DIR (it may exist if it is empty) and writes a new world into it:\n"
     "config.dat and the rule tables of the example world, an add-file without patches,\n"
     "bmp/karte.bmp all deep sea and bmp/mapz.bmp grey 128 (no change of altitude) at the\n"
     "map's size, the settings file terravel-settings.txt (local draws, seed 2718,\n"
     "factor 1000, statics files and bmp/mapz_xxl.bmp) and palette.gpl with the colours\n"
     "the tables name. Then it compiles the world once with those settings. Paint\n"
     "bmp/karte.bmp with the palette's colours and run 'terravel watch' in DIR.\n",
     false,
     parse_new,
     {},
     kFolderOperands},
    {"help",
     "show the help of terravel or of a command",
     "usage: terravel help [COMMAND]\n",
     false,
     parse_help,
     {},
     kCommandOperands},
};

// Exact names only, no abbreviations; null when there is none. The pointer stays good for the
// whole run, since the table is constant, and dispatch() compares such pointers to sort and to
// find duplicates.
const Command* find_command(std::string_view name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

std::string main_help() {
  std::string text =
      "usage: terravel [-C DIR]... [--quiet] COMMAND [OPTIONS] [COMMAND [OPTIONS]]...\n"
      "       terravel                 (no arguments: the menu)\n"
      "\n"
      "Runs the menu's jobs in the folder of a world (config.dat, scripts/, bmp/,\n"
      "addfiles/). Several commands in one call run in the order below, in one process.\n"
      "\n"
      "commands:\n";
  for (const Command& c : kCommands) {
    std::string name = c.name;
    // Pads to 16 columns but keeps at least two blanks: extract-karte has 13 letters, 13 + 2 is
    // under 16, so it gets 16. A name of 15 letters would get 17 and push its summary to the
    // right.
    name.resize(std::max<std::size_t>(name.size() + 2, 16), ' ');
    text += "  " + name + c.summary + "\n";
  }
  text +=
      "\n"
      "options before the command:\n"
      "  -C DIR          run as if started in DIR\n"
      "  -q, --quiet     leave out the jobs' console lines on standard output\n"
      "  --color WHEN    colour the findings: auto (on a terminal), always or never\n"
      "  -h, --help      this help; 'terravel COMMAND --help' shows a command's options\n"
      "  --version       the version\n"
      "\n"
      "exit status: 0 done; 1 check or compile --strict found a mistake, or diff found\n"
      "a difference; 2 a bad argument, or an output that could not be written or an\n"
      "input that was missing; 255 config.dat, a rule table or a bitmap cannot be used.\n"
      "Errors go to standard error as 'terravel: error: FILE: MESSAGE'.\n";
  return text;
}

namespace {

// Writes the text as it is, without adding a line end, and returns a status so that callers can
// end with it directly.
int print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return kExitOk;
}

Run parse_help(const Args& args) {
  // The general help is put together when the function runs, not here.
  if (args.empty()) return [](Session&) { return print(main_help()); };
  ArgReader in("help", args);
  const std::string name = in.word();
  // One command name at most; a second word is refused.
  if (!in.done()) in.reject();
  const Command* c = find_command(name);
  if (!c) throw UsageError("unknown command '" + name + "'");
  // The pointer leads into the constant command table, so it is still valid when the function
  // runs.
  return [c](Session&) { return print(c->help); };
}

// Takes effect at once for the whole process. Each -C starts from the folder the previous one led
// to, so -C a -C b ends in a/b when both are relative.
void change_folder(const std::string& dir) {
  if (const std::error_code error = common::change_working_folder(common::utf8_path(dir)))
    throw UsageError("-C: cannot change to folder '" + dir + "': " + error.message());
}

bool is_help(const std::string& word) { return word == "--help" || word == "-h"; }

// Works in fixed phases: global options, splitting into calls, sorting, help, parsing all, running
// all. Keeping the parsing apart from the running is what prevents half a call from being carried
// out.
int dispatch(const Args& words, Session& session) {
  std::size_t i = 0;
  // Ends at the first word without a leading dash, which has to be a command. Later options belong
  // to that command.
  while (i < words.size() && words[i].starts_with('-')) {
    const std::string& w = words[i];
    // The exact word comes before the prefix test below, which would match it too and take an
    // empty text for the folder.
    if (w == "-C") {
      if (i + 1 >= words.size()) throw UsageError("option '-C' needs a folder");
      change_folder(words[i + 1]);
      i += 2;
      continue;
    }
    if (w.starts_with("-C")) {
      // The joined form: -Cworld gives world, the text behind the first two characters.
      change_folder(w.substr(2));
    } else if (is_help(w)) {
      // Ends the call at once. Words after it are not looked at, while a -C before it has already
      // been applied.
      return print(main_help());
    } else if (w == "--version") {
      return print("terravel version " TERRAVEL_VERSION_TEXT "\n");
    } else if (w == "--quiet" || w == "-q") {
      session.quiet = true;
    } else if (w.starts_with("--color=")) {
      // The prefix --color= is 8 characters long; the rest is the word.
      set_colour_mode(colour_mode_from(w.substr(8), ""));
    } else if (w == "--color") {
      if (i + 1 >= words.size()) throw UsageError("option '--color' needs a word");
      // Steps onto the value here; the common step at the end of the loop then leaves it behind.
      set_colour_mode(colour_mode_from(words[++i], ""));
    } else {
      throw UsageError("unknown option '" + w + "'");
    }
    ++i;
  }
  // Happens for a line of global options alone, such as -q.
  if (i >= words.size()) throw UsageError("no command given");

  struct Call {
    const Command* command;
    Args args;
  };
  std::vector<Call> calls;
  while (i < words.size()) {
    const Command* command = find_command(words[i]);
    if (!command) throw UsageError("unknown command '" + words[i] + "'");
    ++i;
    Args args;
    // A combining command's words end at the next command name, so compile --seed 5 extract-karte
    // becomes two calls. A command that does not combine takes everything left, command names
    // included, which is how help compile gets its argument.
    while (i < words.size() && !(command->combines && find_command(words[i])))
      args.push_back(words[i++]);
    for (const Call& c : calls) {
      if (c.command == command) throw UsageError("command '" + words[i - 1] + "' given twice");
      // One command that does not combine is enough to refuse the pair, and it is the one named:
      // compile check complains about check.
      if (!c.command->combines || !command->combines)
        throw UsageError(std::string("'") + (c.command->combines ? command : c.command)->name +
                         "' does not combine with other commands");
    }
    calls.push_back({command, std::move(args)});
  }
  // All pointers lead into kCommands, so comparing them gives the table order. For extract-karte
  // compile the compile still runs first and the extraction sees its result. Duplicates were
  // refused above, so no two are equal.
  std::sort(calls.begin(), calls.end(),
            [](const Call& a, const Call& b) { return a.command < b.command; });

  // Help anywhere among a command's words wins before any parser runs, so it works beside wrong or
  // unfinished options too. With several commands, the first in table order is shown.
  for (const Call& c : calls)
    if (std::any_of(c.args.begin(), c.args.end(), is_help)) return print(c.command->help);

  std::vector<Run> runs;
  for (const Call& c : calls) {
    // Each parser throws on its first mistake, and no function of the list has been called yet.
    runs.push_back(c.command->parse(c.args));
    // Set during parsing and read when compile runs, which can then know of extractions that
    // follow it in the same call.
    session.extract_karte |= c.command->name == std::string_view("extract-karte");
    session.extract_mapz |= c.command->name == std::string_view("extract-mapz");
  }
  int status = kExitOk;
  // Each function runs even after one that returned a bad status, and the highest status counts:
  // 0, 2, 0 gives 2. Only an exception ends the loop early.
  for (const Run& run : runs) status = std::max(status, run(session));
  return status;
}

}  // namespace

// Made on first use and then kept, so the jobs of one call work on the same World and commands
// that never ask for it do not pay for it. The session owns it; the reference is good as long as
// the session lives.
World& Session::world() {
  if (!world_) world_ = std::make_unique<World>();
  return *world_;
}

// Has to be called before a view command runs. A null runner brings back the message that there is
// no viewer.
void set_view_runner(ViewRunner runner) { view_runner = runner; }

const std::vector<Command>& commands() { return kCommands; }
const std::vector<Flag>& global_flags() { return kGlobalFlags; }

// Matches an option without a value and consumes it. At the end of the words it simply returns
// false.
bool ArgReader::flag(std::string_view name) {
  if (at_ >= args_.size()) return false;
  const std::string& w = args_[at_];
  if (w == name) {
    ++at_;
    return true;
  }
  // The word is longer than the name here, as equality was handled above, so the index is valid.
  // --quiet=1 throws, while --quietly is just another word and gives false.
  if (w.starts_with(name) && w[name.size()] == '=')
    throw UsageError("option '" + std::string(name) + "' takes no value", command_);
  return false;
}

// Matches an option that takes values but reads none itself: the caller has to follow with word(),
// number() or seed(), once for each value.
bool ArgReader::option(std::string_view name) {
  if (at_ >= args_.size()) return false;
  const std::string& w = args_[at_];
  if (w == name) {
    // The plain form has no attached value, so value_for() will take the next word.
    pending_.reset();
  } else if (w.starts_with(name) && w[name.size()] == '=') {
    // Skips the name and the equals sign. --seed=5 leaves 5, and --seed= leaves an empty text,
    // which still counts as a value.
    pending_ = w.substr(name.size() + 1);
  } else {
    return false;
  }
  // Remembered for the error messages of the values that are read next.
  option_ = name;
  ++at_;
  return true;
}

// Source of every value: first the text attached with '=', once, then the words in turn. A word
// with a leading dash is taken like any other, so --factor -5 reads -5 as the value.
std::string ArgReader::value_for(std::string_view what) {
  if (pending_) {
    std::string v = std::move(*pending_);
    // Moving out of the optional leaves it set; without the reset the second value of --rect=0 0
    // 10 10 would be read from the emptied text.
    pending_.reset();
    return v;
  }
  if (at_ >= args_.size()) {
    // With no option read so far there is none to name, so the message says only what is missing.
    if (option_.empty()) throw UsageError(std::string("missing ") + std::string(what), command_);
    throw UsageError("option '" + option_ + "' needs " + std::string(what), command_);
  }
  return args_[at_++];
}

namespace {

// A whole number as the command line takes it: an optional sign, then
// decimal digits, or 0x and hexadecimal ones, or 0 and octal ones (with
// `decimal_only`, decimal digits alone), and nothing else. Nothing when the
// text is not one; `too_large` when it is one that 64 bits cannot hold.
std::optional<std::int64_t> checked_integer(const std::string& text, bool decimal_only,
                                            bool& too_large) {
  // Set on every call, so the caller may rely on it even when the text is refused at once.
  too_large = false;
  std::size_t at = 0;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  unsigned base = 10;
  if (!decimal_only && at + 1 < text.size() && text[at] == '0' &&
      (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    base = 16;
    // Both prefixes are recognised after the sign, so -0x10 is -16.
    at += 2;
  } else if (!decimal_only && at + 1 < text.size() && text[at] == '0') {
    // Needs a character after the zero, so a lone 0 stays decimal. 017 gives 15, and 08 is refused
    // because 8 is no octal digit.
    base = 8;
    ++at;
  }
  // Nothing left to read: an empty text, a sign alone or a bare 0x.
  if (at >= text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    // Above every base, so a character that is no digit at all fails the same test as a digit too
    // big for the base.
    unsigned digit = 99;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    if (digit >= base) return std::nullopt;
    // Tested before the multiplication, so the product cannot wrap around: at most 2^62 plus one
    // digit is reached. After that the value is frozen while the remaining characters are still
    // checked.
    if (value > (std::uint64_t{1} << 62) / base) too_large = true;
    value = too_large ? value : value * base + digit;
  }
  // Catches the last digit passing the limit: 4611686018427387904 is 2^62 and is accepted, the
  // same number ending in 5 is not.
  if (too_large || value > (std::uint64_t{1} << 62)) {
    too_large = true;
    return std::nullopt;
  }
  // At most 2^62, so neither the conversion nor the change of sign can overflow.
  const auto v = static_cast<std::int64_t>(value);
  return negative ? -v : v;
}

}  // namespace

std::int32_t ArgReader::number(std::int32_t lo, std::int32_t hi) {
  const std::string text = value_for("a number");
  // Begins the message in one of two ways: "expected a number" for a bare argument, "option
  // '--port' expects a number" after an option.
  const std::string who = option_.empty() ? "expected" : "option '" + option_ + "' expects";
  bool too_large = false;
  const std::optional<std::int64_t> value = checked_integer(text, false, too_large);
  // The range is tested on 64 bits before narrowing, so a value such as 4294967296 cannot turn
  // into 0 on the way.
  if (value && *value >= lo && *value <= hi) return static_cast<std::int32_t>(*value);
  // Text that is no number gets a message without the range; a number too large to hold falls
  // through to the range message, like one that is merely outside.
  if (!value && !too_large) throw UsageError(who + " a number, not '" + text + "'", command_);
  throw UsageError(who + " a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                       ", not '" + text + "'",
                   command_);
}

std::uint32_t ArgReader::seed() {
  const std::string text = value_for("a number");
  const std::string who = option_.empty() ? "expected" : "option '" + option_ + "' expects";
  bool too_large = false;
  // Decimal digits only, so 010 is the seed ten and not eight, and 0x10 is refused.
  const std::optional<std::int64_t> value = checked_integer(text, true, too_large);
  // A negative seed such as -1 is a number, so it ends in the range message and not in the one
  // about decimal numbers.
  if (value && *value >= 0 && *value <= UINT32_MAX) return static_cast<std::uint32_t>(*value);
  if (!value && !too_large)
    throw UsageError(who + " a decimal number, not '" + text + "'", command_);
  throw UsageError(who + " a number from 0 to 4294967295, not '" + text + "'", command_);
}

// Hands on any text, an empty one included; callers that need more check it themselves.
std::string ArgReader::word() { return value_for("a word"); }

// Never returns: each path throws. The parse loops depend on this, as they would otherwise meet
// the same word again.
void ArgReader::reject() const {
  // An attached value nobody has read is reported first, under the option it was given to.
  if (pending_) throw UsageError("option '" + option_ + "' takes no more values", command_);
  // There has to be a current word; callers make sure of it by testing done() or by having just
  // failed to match one.
  const std::string& w = args_.at(at_);
  // A single '-' counts as an argument and not as an option.
  if (w.starts_with('-') && w.size() > 1) throw UsageError("unknown option '" + w + "'", command_);
  throw UsageError("unexpected argument '" + w + "'", command_);
}

int run_command_line(int argc, char** argv) {
  // Leaves out the program's own name, so argc has to be at least 1.
  const Args words(argv + 1, argv + argc);
  Session session;
  set_errors_on_stderr(true);
  try {
    return dispatch(words, session);
  } catch (const UsageError& e) {
    // A call may already have printed lines; flushing puts them before the error.
    std::fflush(stdout);
    // Without a command the hint leads to the general help, otherwise to the help of the command
    // whose words were wrong.
    if (e.command.empty())
      std::fprintf(stderr, "terravel: %s (see 'terravel --help')\n", e.what());
    else
      std::fprintf(stderr, "terravel %s: %s (see 'terravel %s --help')\n", e.command.c_str(),
                   e.what(), e.command.c_str());
    return kExitTrouble;
  }
}

}  // namespace terravel::cli
