// The commands of the menu's jobs: compile, extract-karte and extract-mapz.
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/compile/incremental.h"
#include "app/world/check.h"
#include "app/world/jobs.h"
#include "app/world/world_settings.h"
#include "common/platform.h"
#include "core/config.h"
#include "core/errors.h"
#include "core/scan.h"
#include "extract/world_files.h"

namespace terravel::cli {

namespace {

// Shared by the two extraction commands. Compile has a row of its own because its default is a
// fixed size, not one worked out from the map file.
const Flag kExtractionSizeFlag = {"--size",
                                  "",
                                  "W H",
                                  kNoOperands,
                                  "the world's width and height in cells; default the settings\n"
                                  "file's, else the one the map file's length gives",
                                  "the world's width and height in cells"};

// Matches the whole word and its case; anything else is a usage error, so no draw mode is assumed
// for a misspelt one.
DrawMode draw_mode_from(const std::string& mode) {
  if (mode == "sequential") return DrawMode::sequential;
  if (mode == "local") return DrawMode::local;
  throw UsageError("option '--draws' expects local or sequential, not '" + mode + "'", "compile");
}

// A rectangle's bounds in the order MINX MINY MAXX MAXY; the menu clamps what
// it is given, the command line refuses reversed bounds.
void check_rect_order(const Rect& r) {
  auto check = [](std::int32_t lo, std::int32_t hi, const char* axis) {
    // Equal bounds pass: with the maximum exclusive, 5 to 5 is an empty rectangle, while 9 to 5 is
    // refused with both numbers in the message.
    if (lo > hi)
      throw UsageError(std::string("option '--rect' has its ") + axis + " bounds reversed (" +
                           std::to_string(lo) + " > " + std::to_string(hi) +
                           "); give MINX MINY MAXX MAXY, the minimum first",
                       "compile");
  };
  check(r.min_x, r.max_x, "x");
  check(r.min_y, r.max_y, "y");
}

// compile --strict: the check's findings on standard error, and false when
// one of them is an error or a warning (nothing is written then).
bool passes_strict_check() {
  const std::vector<Finding> findings = check_world();
  // When the status is good, nothing is printed, not even findings too slight to change it.
  if (check_status(findings) == kExitOk) return true;
  for (const Finding& f : findings) print_finding(f, stderr);
  std::fflush(stdout);
  std::fprintf(stderr, "terravel: error: compile --strict: %s; nothing was written\n",
               check_summary(findings).c_str());
  return false;
}

// compile --incremental: the world's state gives the settings; a flag that
// says otherwise is a usage error.
int run_incremental(Session& session, const JobOptions& options, const IncrementalFlags& flags) {
  IncrementalResult result;
  // run_job calls the job before it returns, so result is filled when the lines below read it.
  const int status = run_job("compile", session, options,
                             [&](World& world) { result = run_incremental_compile(world, flags); });
  // Keeps the answers the compile really used, so that an extraction later in the same call works
  // from them and not from this line's flags.
  session.compiled = result.answers;
  std::fflush(stdout);
  // Said after run_job has returned, outside the block that --quiet silences. The flush before it
  // keeps the job's own lines ahead of this one.
  warn("compile --incremental: " + result.message);
  return status;
}

// The flags that do not go with --incremental: the state gives what they would.
void check_incremental_flags(const CompileAnswers& answers) {
  const char* clash = answers.custom_rect ? "--rect" : answers.update ? "--update" : nullptr;
  if (clash)
    throw UsageError(std::string("option '") + clash +
                         "' does not go with '--incremental': the world's state gives it",
                     "compile");
}

// Works in two steps. Parsing reads the options, merges them with the settings file and throws on
// any clash; the Run it returns does what needs the session, such as the strict check, the seed
// and the extractions that follow. Incremental compiles leave by a Run of their own, because their
// answers come from the world's state.
Run parse_compile(const Args& args) {
  ArgReader in("compile", args);
  CompileAnswers answers;
  WorldSettings asked;
  JobOptions options;
  bool incremental = false;
  // Remembers that sequential was typed on the command line. The merged settings cannot tell this,
  // since the same value may come from the settings file, where it is no usage error.
  bool sequential_asked = false;
  while (!in.done()) {
    // The bodies of this branch and the --color one are empty because the condition already does
    // the work: it takes the option and stores its value.
    if (settings_option(in, asked)) {
    } else if (in.flag("--incremental")) {
      incremental = true;
    } else if (in.option("--rect")) {
      answers.custom_rect = true;
      // Four separate reads, in the order MINX MINY MAXX MAXY. Their order is checked after the
      // loop.
      answers.rect.min_x = in.number();
      answers.rect.min_y = in.number();
      answers.rect.max_x = in.number();
      answers.rect.max_y = in.number();
    } else if (in.option("--draws")) {
      asked.draws = draw_mode_from(in.word());
      // Follows the last --draws given, so sequential followed by local leaves this false.
      sequential_asked = asked.draws == DrawMode::sequential;
    } else if (in.flag("--update")) {
      answers.update = true;
    } else if (in.flag("--wait")) {
      answers.wait_for_lock = true;
    } else if (colour_option(in, "compile")) {
    } else if (!job_option(in, options)) {
      in.reject();
    }
  }
  // An update writes into an existing world, so it must be told which rectangle; a whole map is
  // not assumed.
  if (answers.update && !answers.custom_rect)
    throw UsageError("option '--update' needs '--rect MINX MINY MAXX MAXY'", "compile");
  if (answers.custom_rect) check_rect_order(answers.rect);
  // From here on, settings holds the file's values with the command line's on top. Fields that
  // neither gave are still unset and get their defaults below.
  const WorldSettings settings = settings_with(asked, "compile");
  const bool strict = settings.strict.value_or(false);
  if (incremental) {
    check_incremental_flags(answers);
    if (sequential_asked)
      throw UsageError("'--incremental' compiles with local draws, not '--draws sequential'",
                       "compile");
    IncrementalFlags flags;
    flags.settings = settings;
    flags.wait_for_lock = answers.wait_for_lock;
    // Mutable, because the captured flags are completed from the session when the Run is called.
    // Whether extractions follow is known from the session, which parsing does not have.
    return [options, flags, strict](Session& session) mutable {
      // Stops before the session is touched, so after a failed check session.compiled and
      // session.size stay as they were.
      if (strict && !passes_strict_check()) return kExitFindings;
      flags.extract_karte_after = session.extract_karte;
      flags.extract_mapz_after = session.extract_mapz;
      // Without a size in the settings the default size is set outright, so nothing from an
      // earlier command remains.
      session.size = flags.settings.size.value_or(WorldSize{});
      return run_incremental(session, options, flags);
    };
  }
  // Defaults for what neither the command line nor the file gave: sequential draws, statics mode
  // 1, no bitmap and factor 100.
  answers.draws = settings.draws.value_or(DrawMode::sequential);
  answers.statics = statics_mode_from_answer(settings.statics.value_or(1));
  answers.bitmap =
      settings.altitude_bitmap.value_or(false) ? BitmapMode::altitude : BitmapMode::none;
  // The answers take the factor as a function to call; here it returns a fixed number, captured by
  // value so that it outlives the settings.
  answers.item_factor = [factor = settings.factor.value_or(100)] { return factor; };
  answers.warn_unnamed_colours = true;
  // Seed is captured as an optional so that a missing one can still be told apart when the Run is
  // called.
  return [answers, seed = settings.seed, size = settings.size.value_or(WorldSize{}), options,
          strict](Session& session) mutable {
    if (strict && !passes_strict_check()) return kExitFindings;
    session.size = size;
    // A given seed is used even when it is 0, because the test is for presence and not for value.
    // Otherwise compile_seed is asked now, as the job is about to run, and not while the line was
    // parsed.
    answers.seed = seed ? *seed : compile_seed();
    answers.extract_karte_after = session.extract_karte;
    answers.extract_mapz_after = session.extract_mapz;
    // Stored once the seed and the extraction flags are in, so a later extraction sees the same
    // answers the job gets. Unlike the incremental path, this happens before the job, so the
    // answers are there even when it meets trouble.
    session.compiled = answers;
    // Capturing by reference is sound because run_job finishes with the job before this function
    // returns.
    return run_job("compile", session, options,
                   [&](World& world) { run_compile_job(world, answers); });
  };
}

// The extraction commands take the job options and --size.
struct ExtractionOptions {
  JobOptions job;
  // Unset when --size was not given, which sends choose_extraction_size on to its other sources.
  std::optional<WorldSize> size;
};

// The name goes to the reader, so one parser serves both extraction commands.
ExtractionOptions parse_extraction(const char* name, const Args& args) {
  ArgReader in(name, args);
  ExtractionOptions options;
  while (!in.done()) {
    if (in.option("--size"))
      options.size = in.size();
    else if (!job_option(in, options.job))
      in.reject();
  }
  return options;
}

// The size of the world an extraction reads: the compile's before it in the
// same call, --size, the settings file's, else the one the map file's length
// gives. False, with the error printed, when the length fits no size.
bool choose_extraction_size(Session& session, const ExtractionOptions& options,
                            const char* command) {
  // A compile in the same call has already set session.size, and that wins over a --size given to
  // the extraction.
  if (session.compiled) return true;
  if (options.size) {
    session.size = options.size;
    return true;
  }
  std::string error;
  // A settings file that cannot be used does not stop an extraction: its error is dropped and the
  // size is sought from the map file instead.
  const std::optional<WorldSettings> settings = load_world_settings(error, nullptr);
  if (settings && settings->size) {
    session.size = settings->size;
    return true;
  }
  Config config;
  std::error_code ec;
  // Returning true without a size lets the job run and report the unreadable file itself, so the
  // user does not get two errors for one cause.
  if (!read_config_paths("config.dat", config)) return true;  // the job says why
  const std::filesystem::path map = common::utf8_path(config.map_path);
  const std::uintmax_t bytes = std::filesystem::file_size(map, ec);
  if (ec) return true;  // the job says why
  // Works back from the length: a world of 6144 x 4096 cells has 768 x 512 blocks of 8 x 8 cells,
  // 393216 in all, and at 196 bytes each the file has 77070336 bytes.
  if (const std::optional<WorldSize> size = world_size_of_map(bytes)) {
    // A length gives the number of blocks but not their shape: 768 x 512 and 512 x 768 make files
    // of the same length. A size other than the default is therefore announced, so that a wrong
    // one can be corrected with --size.
    if (!size->is_default())
      warn(std::string(command) + ": " + config.map_path + " is the map file of a " + size->text() +
           " world (no size in " + kWorldSettingsFile.generic_string() +
           "); name another with --size W H");
    session.size = size;
    return true;
  }
  // Flushes standard output first, so that earlier lines appear before the error when both streams
  // go to one place.
  std::fflush(stdout);
  print_error(config.map_path, std::to_string(bytes) +
                                   " bytes, the map file of no world size (blocks of 196 bytes, "
                                   "from 1 to 4095 of them each way); name the size with --size "
                                   "W H");
  return false;
}

// The options are parsed in the capture itself, so a usage error is thrown while the line is read
// and not when the Run is called.
Run parse_extract_karte(const Args& args) {
  return [options = parse_extraction("extract-karte", args)](Session& session) {
    if (!choose_extraction_size(session, options, "extract-karte")) return kExitTrouble;
    return run_job("extract-karte", session, options.job, [&](World& world) {
      // Hands over the compile's answers when one ran before in this session, else a null pointer.
      // The pointer refers into the session and is used only during the call.
      run_colour_extraction_job(world, session.tokens,
                                session.compiled ? &*session.compiled : nullptr);
    });
  };
}

// The same two steps as parse_extract_karte, with the altitude job at the end.
Run parse_extract_mapz(const Args& args) {
  return [options = parse_extraction("extract-mapz", args)](Session& session) {
    if (!choose_extraction_size(session, options, "extract-mapz")) return kExitTrouble;
    return run_job("extract-mapz", session, options.job, [&](World& world) {
      run_altitude_extraction_job(world, session.tokens,
                                  session.compiled ? &*session.compiled : nullptr);
    });
  };
}

}  // namespace

// The rows are kept apart from the parser: an option added to parse_compile is not offered by the
// completions until it has a row here. The values in a row are only suggestions to the shell, so
// --statics still takes numbers other than 1, 2 and 3.
Command compile_command() {
  return {
      "compile",
      "compile bmp/karte.bmp and bmp/mapz.bmp into the map and statics files",
      "usage: terravel compile [--statics MODE] [--mapz-bmp] [--rect MINX MINY MAXX MAXY]\n"
      "                        [--update] [--factor F] [--seed S] [--draws MODE] [--wait]\n"
      "                        [--size W H] [--strict] [--color=WHEN] [--timings] [--quiet]\n"
      "       terravel compile --incremental [--statics MODE] [--mapz-bmp] [--factor F]\n"
      "                        [--seed S] [--wait] [--strict] [--timings] [--quiet]\n"
      "\n"
      "Menu row 1 with the answers given as options instead of typed at the prompts.\n"
      "The world's settings file (terravel-settings.txt, beside config.dat) gives the\n"
      "defaults of --size, --draws, --seed, --statics, --mapz-bmp, --factor and --strict;\n"
      "an option given overrides it for this run.\n"
      "\n",
      true,
      parse_compile,
      {{"--statics", "", "MODE", "1 2 3",
        "1 statics files (the default), 2 the world-item script statics.wsc,\n"
        "3 static items only (no map file), anything else none",
        "1 statics files, 2 statics.wsc, 3 static items only"},
       {"--mapz-bmp", "", "", kNoOperands, "also write bmp/mapz_xxl.bmp"},
       {"--rect", "", "MINX MINY MAXX MAXY", kNoOperands,
        "work on this rectangle only (max exclusive; default the whole map);\n"
        "reversed bounds are a usage error",
        "work on this rectangle only"},
       {"--update", "", "", kNoOperands,
        "with --rect: write the rectangle into the existing map file,\n"
        "statics files or statics.wsc (and bmp/mapz_xxl.bmp); every cell\n"
        "outside the rectangle keeps its tile, altitude and items",
        "write the rectangle into the existing world"},
       {"--factor", "", "F", kNoOperands, "the factor for item probabilities (default 100)"},
       {"--seed", "", "S", kNoOperands, "the random seed (default TERRAVEL_SEED, else the clock)"},
       {"--draws", "", "MODE", "local sequential",
        "where the random choices come from: sequential (the default and\n"
        "the menu's) or local (each cell's own, so that an edit changes\n"
        "only the cells it reaches; another world than sequential's)",
        "where the random choices come from"},
       {"--incremental", "", "", kNoOperands,
        "compile again with the settings of the world's state file\n"
        "(.terravel-made) if an input changed since: the same world a\n"
        "full compile with those settings writes. Settings (options or\n"
        "the settings file) other than the state's, no state, or one of\n"
        "sequential draws or a region update: a full compile with\n"
        "--draws local, said in one line",
        "compile again what changed since the last compile"},
       {"--size", "", "W H", kNoOperands,
        "the world's width and height in cells: multiples of 8 from 8 to\n"
        "32760 (default 6144 x 4096)",
        "the world's width and height in cells"},
       {"--wait", "", "", kNoOperands,
        "when another compile of this world runs, wait for it to end\n"
        "(default: refuse, with exit status 2)",
        "wait for another compile of this world"},
       {"--strict", "", "", kNoOperands,
        "run the check first; on any error or warning print its findings\n"
        "on standard error and stop with status 1 before writing a file",
        "stop before writing when the check finds a mistake"},
       {"--color", "", "WHEN", "auto always never",
        "colour the findings on standard error: auto (on a terminal,\n"
        "the default), always or never; NO_COLOR turns colour off",
        "colour the findings: auto (on a terminal), always or never"},
       kTimingsFlag,
       kQuietFlag},
      kNoOperands};
}

// The flags are those parse_extraction accepts; both extraction commands list the same three rows,
// so a change there concerns both.
Command extract_karte_command() {
  return {"extract-karte",
          "write the map file's tiles as terrain colours to bmp/karte_xxl.bmp",
          "usage: terravel extract-karte [--size W H] [--timings] [--quiet]\n"
          "\n"
          "Menu row 2: reads the map file that config.dat names and writes bmp/karte_xxl.bmp.\n"
          "\n",
          true,
          parse_extract_karte,
          {kExtractionSizeFlag, kTimingsFlag, kQuietFlag},
          kNoOperands};
}

Command extract_mapz_command() {
  return {"extract-mapz",
          "write the map file's altitudes to bmp/mapz_xxl.bmp",
          "usage: terravel extract-mapz [--size W H] [--timings] [--quiet]\n"
          "\n"
          "Menu row 3: reads the map file that config.dat names and writes bmp/mapz_xxl.bmp.\n"
          "\n",
          true,
          parse_extract_mapz,
          {kExtractionSizeFlag, kTimingsFlag, kQuietFlag},
          kNoOperands};
}

}  // namespace terravel::cli
