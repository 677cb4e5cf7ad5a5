/*
 * Runs the interactive menu as a loop over key codes: apply_menu_key changes the MenuState and
 * names a MenuAction, and run_menu redraws, waits, leaves or starts the jobs accordingly.
 * apply_menu_key and draw_menu work on the state alone, while run_menu and the questions talk to
 * the console. Return hands the state to dispatch_jobs, which asks the compile questions if they
 * are needed and runs the ticked jobs; the menu then ends with an exit status instead of coming
 * back. Input that ends, at a key or at a question, leaves through InputEnded.
 */
#include "app/cli/menu.h"

#include <cstdio>
#include <optional>
#include <string>

#include "app/world/jobs.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/progress.h"

namespace terravel {

namespace {

constexpr const char* kTitle =
    "Terravel map compiler - supported by the Terravel map makers' circle - "
    "https://terravel.example.org";

// The console shows code 27 as a left arrow, 25 as a down arrow and 0 as a
// blank; raw, an ESC byte would start a terminal control sequence.
const char* shown_mark(int code) {
  switch (code) {
    case 27:
      return "\u2190";
    case 25:
      return "\u2193";
    case 0:
      return " ";
    default:
      // No substitute: mark_text then prints the code itself as one character.
      return nullptr;
  }
}

std::int32_t ask(const char* prompt) {
  say(prompt);
  std::int32_t value = 0;
  // A failed read is thrown, so that a caller cannot take the initial 0 for an answer.
  if (!console::read_answer(prompt, value))
    throw InputEnded(std::string("standard input ended at the prompt \"") + prompt + "\"");
  return value;
}

// The compile job's questions, asked in the order the job needs them; the item
// factor only when item placement is reached.
CompileAnswers ask_compile_answers() {
  CompileAnswers a;
  a.seed = compile_seed();
  console::clear_screen();
  a.statics = statics_mode_from_answer(ask("Write Statics? (1=yes,2=WSC,3=Only Items)"));
  a.bitmap = bitmap_mode_from_answer(ask("Write MapZ-BMP? (1=yes)"));
  // Only 1 means yes; after any other number the four corner questions are skipped and the
  // rectangle keeps its defaults.
  a.custom_rect = ask("Handle Custom Rect? (1=yes)") == 1;
  if (a.custom_rect) {
    a.rect.min_x = ask("MinX: ");
    a.rect.min_y = ask("MinY: ");
    a.rect.max_x = ask("MaxX: ");
    a.rect.max_y = ask("MaxY: ");
  }
  // Stored, not called: the prompt appears when the job calls it. It captures nothing, so it stays
  // valid after this function returns.
  a.item_factor = [] { return ask("Factor for Itemprobabilities: "); };
  return a;
}

std::string mark_text(int code) {
  const char* s = shown_mark(code);
  return s ? std::string(s) : std::string(1, static_cast<char>(code));
}

}  // namespace

MenuAction apply_menu_key(MenuState& s, int code) {
  switch (code) {
    case 0:
      return MenuAction::quit_function_key;
    case 13:
      return MenuAction::run_jobs;
    case 27:
      return MenuAction::quit_escape;
    case 32:
      // Past the last row there is nothing to tick, and the index would leave the array.
      if (s.cursor < kMenuRows) {
        char& tick = s.ticks[static_cast<std::size_t>(s.cursor)];
        tick = tick == ' ' ? 'x' : ' ';
      }
      return MenuAction::redraw;
    case 224:
      // The mark moves with the cursor: from row 1 to row 2, cursor_marks[1] becomes 0 and
      // cursor_marks[2] becomes 27. From row 4 the cursor goes to 5, where no row carries a mark.
      // The action is wait, so the screen shows the move only at a later redraw.
      if (s.cursor < kMenuRows) s.cursor_marks[static_cast<std::size_t>(s.cursor)] = 0;
      ++s.cursor;
      if (s.cursor < kMenuRows) s.cursor_marks[static_cast<std::size_t>(s.cursor)] = 27;
      return MenuAction::wait;
    default:
      // The wrap to the top happens here, at the next code without a case of its own, and not in
      // the step that left the last row.
      if (s.cursor >= kMenuRows) {
        s.cursor = 0;
        s.cursor_marks[0] = 27;
      }
      return MenuAction::redraw;
  }
}

std::string draw_menu(const MenuState& s) {
  // Each row ends in an open bracket, which the loop below completes with the tick, "] " and the
  // mark. A larger kMenuRows needs a string here too, since a missing entry would be a null
  // pointer.
  static const char* const kRows[kMenuRows] = {
      "\t*\t 1. Compile karte.bmp and mapz.bmp\t[",
      "\t*\t 2. Extract karte_xxl.bmp\t\t[",
      "\t*\t 3. Extract mapz_xxl.bmp\t\t[",
      "\t*\t 4. Verify comparing map0-mapz\t\t[",
      "\t*\t 5. Verify addpatch\t\t\t[",
  };
  std::string out;
  out += "\n\n\t*****************************************************************\n";
  out += "\t*\t\t       -Mainmenu Terravel- \t\t\t*\n";
  out += "\t*****************************************************************\n";
  out += "\t*\t\t\t\t\t\t\t\t*\n";
  out += "\t*\t\t\t\t\t\t\t\t*\n";
  for (std::size_t i = 0; i < kMenuRows; ++i) {
    out += kRows[i];
    out += s.ticks[i];
    out += "] ";
    out += mark_text(s.cursor_marks[i]);
    out += "\t\t*\n";
  }
  out += "\t*\t\t\t\t\t\t\t\t*\n";
  out += "\t*\t\t\t\t\t\t\t\t*\n";
  out += "\t*****************************************************************\n";
  out += "\t*   Version: 5\t\t\t\t\t\t\t*\n";
  out += "\t*   Control:\t\t\t\t\t\t\t*\n";
  out += "\t*   " + mark_text(25) + " Arrow Keys\t\t\t\t\t\t*\n";
  out += "\t*   Space to choose, Return to start, Esc to exit\t\t*\n";
  out += "\t*****************************************************************\n";
  return out;
}

void dispatch_jobs(World& world, const MenuState& s) {
  // The altitude extraction reads the map through the token table that a
  // colour extraction before it left (all zeros when none ran).
  ColourTokens tokens;
  std::optional<CompileAnswers> compiled;
  if (s.ticks[0] == 'x') {
    compiled = ask_compile_answers();
    // The compile job is told before it starts which extractions will follow it.
    compiled->extract_karte_after = s.ticks[1] == 'x';
    compiled->extract_mapz_after = s.ticks[2] == 'x';
    run_compile_job(world, *compiled);
  }
  // Null tells the extraction jobs that no compile ran before them; otherwise it points into the
  // local optional, which outlives both calls.
  const CompileAnswers* before = compiled ? &*compiled : nullptr;
  if (s.ticks[1] == 'x') {
    console::clear_screen();
    run_colour_extraction_job(world, tokens, before);
  }
  if (s.ticks[2] == 'x') {
    console::clear_screen();
    run_altitude_extraction_job(world, tokens, before);
  }
}

int run_menu(World& world) {
  console::set_title(kTitle);
  MenuState state;
  auto redraw = [&] {
    console::clear_screen();
    std::fputs(draw_menu(state).c_str(), stdout);
    std::fflush(stdout);
  };
  redraw();
  for (;;) {
    const int key = console::read_key();
    // This code and kRedraw are handled before apply_menu_key, which has no case for them by name.
    if (key == console::kEndOfInput) throw InputEnded("standard input ended in the menu");
    if (key == console::kRedraw) {
      redraw();
      continue;
    }
    switch (apply_menu_key(state, key)) {
      case MenuAction::redraw:
        redraw();
        break;
      case MenuAction::wait:
        break;
      case MenuAction::quit_function_key:
        return kExitOk;
      case MenuAction::quit_escape:
        return kExitEscape;
      case MenuAction::run_jobs:
        dispatch_jobs(world, state);
        // The jobs hand back no status here, so their outcome is asked for afterwards.
        return had_trouble() ? kExitTrouble : kExitOk;
    }
  }
}

}  // namespace terravel
