// `terravel palette`: the colours of the colour tables, each once, named for a painter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace terravel {
namespace {

using testing::read_bytes;
using testing::read_text;
using testing::run_terravel_with_args;
using testing::TempDir;

// Three tables that exercise the naming: words behind a record, a group title,
// a title that only repeats the words, a colour given twice, a mountain with and
// one without a top colour.
void write_tables(const TempDir& dir) {
  // Group 21 has no words, so the palette takes its name from the title in texture_area.txt.
  // 48A038 comes again under group 23; the first row wins, so "meadow again" must not appear.
  dir.write("scripts/color_area.txt",
            "48A038 20 0 2   meadow grass\n"
            "1F6B2A 21 0 3\n"
            "DCB868 22 0 4   Desert Sand\n"
            "48A038 23 0 0   meadow again\n");
  // The line ends are CR LF here, and no CR may reach a name. Group 11 has no words and becomes
  // "Shallow sea"; group 10 has words but no title.
  dir.write("scripts/color_coast.txt", "14306E 10 -5 -5  deep sea\r\n2A5CA8 11 -4 -3\r\n");
  // The row after the first peak colour holds a top colour with its own group, 31; under Mesas it
  // is a bare 0, so that mountain gives one entry instead of two.
  dir.write("scripts/color_mntn.txt",
            "Grey peaks\n7C7C84 30 0\nFAFAFF 31\n1-2\n3-4\n5-6\n7-8\n9-10\n11-12\n13-14\n"
            "Mesas\nB4643C 32 1\n0\n1-2\n3-4\n5-6\n7-8\n9-10\n11-12\n13-14\n");
  // Each title stands on the line before its group number. "desert sand" differs from the words of
  // group 22 in case alone, which still counts as a repeat, so no bracketed title follows it.
  dir.write("scripts/texture_area.txt",
            "Meadow grass\n20 1 0120\nForest floor\n21 1 0140\ndesert sand\n22 1 0160\n"
            "Shallow sea\n11 1 0304\nSnow cap\n31 1 0230\n");
}

TEST(Palette, EachColourOnceWithItsWordsAndGroupTitle) {
  TempDir dir;
  write_tables(dir);
  const auto run = run_terravel_with_args(dir.path(), {"palette"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // Nine colours are given, four for areas, two for coasts and three for mountains; the repeated
  // one leaves 8. The summary goes to standard error.
  EXPECT_EQ(run.err, "terravel palette: 8 colours written to palette.gpl\n");
  const std::string gpl = read_text(dir / "palette.gpl");
  // The header's name goes on after the part checked below, so the exact comparison starts behind
  // the line with the first '#'.
  const std::string body = gpl.substr(gpl.find("#"));
  EXPECT_TRUE(gpl.starts_with("GIMP Palette\nName: terravel: ")) << gpl;
  // Entries keep the order area, coast, mountain. Each channel is decimal and padded to three
  // places: 48A038 gives 72, 160, 56.
  EXPECT_EQ(body.substr(body.find('\n') + 1),
            " 72 160  56\tmeadow grass\n"
            " 31 107  42\tForest floor\n"
            "220 184 104\tDesert Sand\n"
            " 20  48 110\tdeep sea\n"
            " 42  92 168\tShallow sea\n"
            "124 124 132\tGrey peaks\n"
            "250 250 255\tGrey peaks, top [Snow cap]\n"
            "180 100  60\tMesas\n");
}

TEST(Palette, FormatsAndOutputs) {
  TempDir dir;
  write_tables(dir);
  auto run = run_terravel_with_args(dir.path(), {"palette", "--format", "txt", "-o", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("; meadow grass (group 20)\nFF48A038\n"), std::string::npos) << run.out;

  run = run_terravel_with_args(dir.path(),
                               {"--quiet", "palette", "--format=act", "--output", "sub.act"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::uint8_t> act = read_bytes(dir / "sub.act");
  ASSERT_EQ(act.size(), 772u);  // 256 colours, the count, no transparent colour
  // Three bytes a colour, red first, in the same order as the other formats.
  EXPECT_EQ(std::vector<std::uint8_t>(act.begin(), act.begin() + 6),
            (std::vector<std::uint8_t>{0x48, 0xA0, 0x38, 0x1F, 0x6B, 0x2A}));
  // The colours fill 256 * 3 = 768 bytes whatever their number; the count follows with its high
  // byte first, so 0, 8 means eight.
  EXPECT_EQ(std::vector<std::uint8_t>(act.begin() + 768, act.end()),
            (std::vector<std::uint8_t>{0, 8, 0xFF, 0xFF}));
}

TEST(Palette, AMissingTableTakesTheCommonErrorPath) {
  TempDir dir;
  write_tables(dir);
  std::filesystem::remove(dir / "scripts/color_mntn.txt");
  const auto run = run_terravel_with_args(dir.path(), {"palette"});
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.err.find("terravel: error: scripts/color_mntn.txt: cannot be opened"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "palette.gpl"));
}

}  // namespace
}  // namespace terravel
