// The world's settings file: what each line gives, what is refused with its line, what is only
// warned of (an unknown key, a newer version), and that the written file reads back the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/world/world_settings.h"

namespace terravel {
namespace {

// Feeds small settings texts to the parser and compares the settings, the error or the warning
// with a table, then checks writing and overlaying. Each case either fails with an error or gives
// settings with at most one warning. The fully filled settings object serves the table and is
// later written out, parsed again and used as the base of the overlay.
TEST(WorldSettings, ReadsEachKeyRefusesBadValuesAndWarnsOfTheUnknown) {
  struct Case {
    std::string text;
    WorldSettings expected;
    std::string error;    // part of the error ("": none)
    std::string warning;  // part of the one warning ("": none)
  };
  WorldSettings all;
  all.draws = DrawMode::local;
  // The largest 32-bit value; the table also holds 4294967296, one more, which must be refused and
  // not wrap to 0.
  all.seed = 4294967295u;
  all.statics = 2;
  all.altitude_bitmap = false;
  all.factor = 1000;
  all.strict = true;
  // One setting alone: it is the expected result where an unknown key is skipped, and later plays
  // the part of the flags.
  WorldSettings factor;
  factor.factor = 250;
  WorldSettings island;
  // 2304 x 1600 is 288 x 200 blocks of 8 cells; the refused width 2300 would be 287.5 blocks.
  island.size = WorldSize{2304, 1600};
  const std::vector<Case> cases = {
      {"", {}, "", ""},
      {"# only words\n\n", {}, "", ""},
      {"settings-version 1\r\ndraws local\r\nseed 4294967295  # the largest\r\nstatics 2\n"
       "mapz-bmp no\n  factor\t1000\nstrict yes\n",
       all, "", ""},
      {"settings-version 1\nshade 7\nfactor 250\n", factor, "",
       "w.txt:2: warning: unknown setting 'shade'"},
      {"settings-version 1\nsize  2304\t1600 # an island\n", island, "", ""},
      {"settings-version 1\nsize 2300 1600\n", {}, "w.txt:2: size 2300 1600: the width", ""},
      {"settings-version 1\nsize 2304\n", {}, "w.txt:2: size 2304 : the width", ""},
      {"settings-version 2\nfactor 250\n", factor, "",
       "w.txt:1: warning: written for settings version 2"},
      {"factor 250\n", {}, "w.txt:1: the first line must be 'settings-version 1'", ""},
      {"settings-version one\n", {}, "w.txt:1: 'settings-version' expects a version number", ""},
      {"settings-version 1\nseed 4294967296\n", {}, "w.txt:2: 'seed' expects a whole number", ""},
      {"settings-version 1\nseed -1\n", {}, "w.txt:2: 'seed' expects", ""},
      {"settings-version 1\nfactor 1e3\n",
       {},
       "w.txt:2: 'factor' expects a whole number, not '1e3'",
       ""},
      {"settings-version 1\nfactor +5\n", {}, "w.txt:2: 'factor' expects", ""},
      {"settings-version 1\ndraws random\n",
       {},
       "w.txt:2: 'draws' expects local or sequential",
       ""},
      {"settings-version 1\nmapz-bmp 1\n", {}, "w.txt:2: 'mapz-bmp' expects yes or no", ""},
      {"settings-version 1\nstatics\n", {}, "w.txt:2: 'statics' expects", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    std::vector<std::string> warnings;
    const std::optional<WorldSettings> s = parse_settings(c.text, "w.txt", error, warnings);
    if (!c.error.empty()) {
      EXPECT_FALSE(s);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      // A refused text has no settings to look at, so its warnings are not checked either.
      continue;
    }
    ASSERT_TRUE(s) << error;
    EXPECT_TRUE(*s == c.expected);
    // The exact count matters: a clean text must give no warning, and the count is asserted before
    // warnings[0] is read.
    ASSERT_EQ(warnings.size(), c.warning.empty() ? 0u : 1u);
    if (!c.warning.empty()) {
      EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    }
  }

  // Written and read back; overlay takes the flags' settings where they are given.
  std::string error;
  std::vector<std::string> warnings;
  const std::optional<WorldSettings> back =
      parse_settings(format_settings(all), "w.txt", error, warnings);
  ASSERT_TRUE(back) << error;
  EXPECT_TRUE(*back == all);
  // The written text must not bring up a warning of its own, such as an unknown key or a newer
  // version.
  EXPECT_TRUE(warnings.empty());
  const WorldSettings mixed = overlay(all, factor);
  // Both sides set the factor, 1000 and 250, and the second argument wins. The seed is set in the
  // first alone and so stays.
  EXPECT_EQ(mixed.factor, 250);
  EXPECT_EQ(mixed.seed, all.seed);
  EXPECT_TRUE(overlay(all, {}) == all);
}

}  // namespace
}  // namespace terravel
