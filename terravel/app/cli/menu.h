#pragma once

#include <array>
#include <string>

#include "core/world.h"

namespace terravel {

inline constexpr int kMenuRows = 5;

struct MenuState {
  std::array<char, kMenuRows> ticks{' ', ' ', ' ', ' ', ' '};
  std::array<int, kMenuRows> cursor_marks{27, 0, 0, 0, 0};
  int cursor = 0;  // row index; may stand one past the last row until the next key
};

enum class MenuAction { redraw, wait, run_jobs, quit_function_key, quit_escape };

// What one key code does to the menu.
MenuAction apply_menu_key(MenuState& state, int code);

// The menu screen as it is printed (cursor mark 27 shown as an arrow, 0 as a blank).
std::string draw_menu(const MenuState& state);

// The whole program: title, menu, key loop and the ticked jobs. Returns the
// process exit status.
int run_menu(World& world);

// Runs the ticked jobs in their fixed order.
void dispatch_jobs(World& world, const MenuState& state);

}  // namespace terravel
