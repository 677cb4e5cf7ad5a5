/*
 * Feeds key codes one by one into the menu's key handler, starting from a fresh state, and checks
 * the resulting cursor, ticks and actions. The drawing test then renders such a state and searches
 * the text for exact rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/menu.h"

namespace terravel {
namespace {

// Keys after a quit or run action are still applied, since only the end of the list stops the
// loop. Pass actions to get one entry per key.
MenuState after(const std::vector<int>& keys, std::vector<MenuAction>* actions = nullptr) {
  MenuState s;
  for (int k : keys) {
    const MenuAction a = apply_menu_key(s, k);
    if (actions) actions->push_back(a);
  }
  return s;
}

TEST(MenuKeys, EveryCursorKeyMovesDownAndWrapsAfterRowFive) {
  // Down arrow is 224 then 80: the prefix moves, the key's own code redraws.
  MenuState s;
  std::vector<int> rows;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(apply_menu_key(s, 224), MenuAction::wait);
    EXPECT_EQ(apply_menu_key(s, 80), MenuAction::redraw);
    rows.push_back(s.cursor);
  }
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 4, 0}));
  EXPECT_EQ(s.cursor_marks, (std::array<int, 5>{27, 0, 0, 0, 0}));

  // Up arrow (224, 72) moves down as well.
  const MenuState up = after({224, 72});
  EXPECT_EQ(up.cursor, 1);
  EXPECT_EQ(up.cursor_marks, (std::array<int, 5>{0, 27, 0, 0, 0}));
}

TEST(MenuKeys, SpaceTogglesTheTickOfTheCursorRow) {
  EXPECT_EQ(after({32}).ticks[0], 'x');
  EXPECT_EQ(after({32, 32}).ticks[0], ' ');
  // Two downs take the cursor from row 0 to row 2, so Space ticks index 2 alone.
  const MenuState s = after({224, 80, 224, 80, 32});
  EXPECT_EQ(s.ticks, (std::array<char, 5>{' ', ' ', 'x', ' ', ' '}));
}

TEST(MenuKeys, ReturnEscAndThePrefixZeroEndTheLoop) {
  struct Case {
    std::vector<int> keys;
    MenuAction last;
  } cases[] = {
      {{13}, MenuAction::run_jobs},
      {{32, 27}, MenuAction::quit_escape},
      {{32, 0}, MenuAction::quit_function_key},  // F1 arrives as 0, 59
      {{'a'}, MenuAction::redraw},
      {{10}, MenuAction::redraw},
  };
  for (const Case& c : cases) {
    std::vector<MenuAction> actions;
    after(c.keys, &actions);
    // back() needs at least one key in each case.
    EXPECT_EQ(actions.back(), c.last);
  }
}

TEST(MenuDrawing, ShowsTicksAndTheCursorArrow) {
  // Space ticks row 0 before the cursor moves on, so tick and arrow land on different rows.
  const std::string screen = draw_menu(after({32, 224, 80}));
  EXPECT_NE(screen.find("\t*\t 1. Compile karte.bmp and mapz.bmp\t[x]  \t\t*\n"),
            std::string::npos);
  EXPECT_NE(screen.find("\t*\t 2. Extract karte_xxl.bmp\t\t[ ] \u2190\t\t*\n"), std::string::npos);
  EXPECT_NE(screen.find("\t*   \u2193 Arrow Keys\t\t\t\t\t\t*\n"), std::string::npos);
  // rfind from position 0 can match only at the very start, making this a prefix check.
  EXPECT_EQ(
      screen.rfind("\n\n\t*****************************************************************\n", 0),
      0u);
  // Octal 033 is 27, the value cursor_marks holds; it must not reach the screen.
  EXPECT_EQ(screen.find('\033'), std::string::npos);
}

}  // namespace
}  // namespace terravel
