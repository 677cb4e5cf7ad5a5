// The painted pictures as image editors save them: every format compiles to
// the bytes of its 24-bit save, mapz is read by its own header, and what is
// not read stops the compile and the check in one line.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/picture.h"
#include "picture_saves.h"
#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using picture_saves::Pixels;
using picture_saves::Save;
using testing::run_terravel_with_args;
using testing::TempDir;

// The sizes written out in the expected warning rest on this value: 48 x 48 for karte, and 69 x 57
// for a mapz made 21 wider and 9 higher.
constexpr int kSide = 48;

// The colours the example world's colour tables name, in file order.
std::vector<std::uint32_t> example_colours(const fs::path& scripts) {
  // Repeats are dropped and the first-seen order is kept. karte_of paints its background with
  // entry 0, and a later edit relies on entry 1 being a different colour.
  std::vector<std::uint32_t> colours;
  for (const char* table : {"color_area.txt", "color_coast.txt", "color_mntn.txt"}) {
    std::ifstream in(scripts / table);
    std::string line;
    while (std::getline(in, line)) {
      // A line counts only if its first word is exactly six hex digits, which also means that
      // stoul cannot throw. In a line without a space, find gives npos and the whole line is the
      // word.
      const std::string word = line.substr(0, line.find(' '));
      if (word.size() != 6 || !std::all_of(word.begin(), word.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
          }))
        continue;
      const auto c = static_cast<std::uint32_t>(std::stoul(word, nullptr, 16));
      if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
    }
  }
  return colours;
}

// karte: meadow with a square of every named colour and one no table names,
// a large block of the first mountain colour; rows of odd width on purpose.
Pixels karte_of(const std::vector<std::uint32_t>& colours, int width = kSide) {
  Pixels p(kSide, std::vector<std::uint32_t>(static_cast<std::size_t>(width), colours[0]));
  std::vector<std::uint32_t> squares = colours;
  squares.push_back(0x123457);
  for (std::size_t i = 0; i < squares.size(); ++i) {
    // Squares are 6 pixels wide at steps of 7, six to a band: square 8 starts at x = 1 + 2 * 7 =
    // 15 and y = 1 + 1 * 7 = 8. Only x is clipped to the picture, so the height of 48 takes six
    // bands, which is 35 colours and the unnamed one.
    const int x0 = 1 + static_cast<int>(i % 6) * 7, y0 = 1 + static_cast<int>(i / 6) * 7;
    for (int y = y0; y < y0 + 6; ++y)
      for (int x = x0; x < x0 + 6 && x < width; ++x)
        p[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = squares[i];
  }
  return p;
}

// mapz: greys that change from cell to cell.
Pixels mapz_of(int width, int height) {
  Pixels p(static_cast<std::size_t>(height));
  // The greys run from 90 to 169, with one byte repeated in all three channels: x = 10, y = 5
  // gives 90 + 35 = 125, or 0x7D7D7D. The value depends on the cell and not on the size, so a
  // larger picture holds a smaller one as its top-left part.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p[static_cast<std::size_t>(y)].push_back(0x010101u *
                                               static_cast<std::uint32_t>(90 + (3 * x + y) % 80));
  return p;
}

std::string extension_of(Save save) {
  for (const auto& kind : picture_saves::saves())
    if (kind.save == save) return kind.png ? ".png" : ".bmp";
  return ".bmp";
}

void save(const TempDir& world, const char* stem, const Pixels& p, Save how) {
  // Both names are removed first, because a karte.bmp beside a karte.png stops the compile.
  for (const char* ext : {".bmp", ".png"}) fs::remove(world / "bmp" / (std::string(stem) + ext));
  const std::string bytes = picture_saves::encode(p, how);
  // An empty result means that this format cannot be made. The assertion leaves only this
  // function, so callers that use a PNG or optional format test for it beforehand.
  ASSERT_FALSE(bytes.empty());
  world.write("bmp/" + std::string(stem) + extension_of(how), bytes);
}

// The files a compile writes, by name.
std::map<std::string, std::string> outputs(const TempDir& world) {
  // An output that does not exist gets no entry, so an empty map means that nothing was written.
  std::map<std::string, std::string> files;
  for (const char* name : {"world.map", "statics.dat", "statics.idx"})
    if (fs::exists(world / name)) files[name] = testing::read_text(world / name);
  return files;
}

// The seed and the order of draws are fixed, so that compiles of the same pixels can be compared
// byte for byte.
const std::vector<std::string> kCompile = {
    "--quiet", "compile", "--seed", "7", "--rect", "0", "0", "56", "56", "--draws", "sequential"};

struct PaintedWorld {
  TempDir dir;
  std::vector<std::uint32_t> colours;
  PaintedWorld() {
    testing::copy_example_world(dir.path());
    colours = example_colours(dir / "scripts");
  }
  std::map<std::string, std::string> compile(std::string* err = nullptr) {
    // The old outputs go first; otherwise a compile that wrote nothing would hand back the
    // previous result and pass as equal.
    for (const char* name : {"world.map", "statics.dat", "statics.idx"}) fs::remove(dir / name);
    const auto r = run_terravel_with_args(dir.path(), kCompile);
    EXPECT_EQ(r.status, 0) << r.err;
    if (err) *err = r.err;
    return outputs(dir);
  }
};

TEST(PaintedSaves, EveryFormatCompilesAsItsTwentyFourBitSave) {
  PaintedWorld w;
  ASSERT_GE(w.colours.size(), 10u);
  // 45 pixels make a 24-bit row of 135 bytes, padded to 136, so a reader that forgets the padding
  // shifts the rows.
  const Pixels karte = karte_of(w.colours, kSide - 3);
  const Pixels mapz = mapz_of(kSide - 3, kSide);
  save(w.dir, "karte", karte, Save::bmp24);
  save(w.dir, "mapz", mapz, Save::bmp24);
  const auto reference = w.compile();
  // Without three files here, the comparisons below could hold between two equally incomplete
  // sets.
  ASSERT_EQ(reference.size(), 3u);

  for (const char* stem : {"karte", "mapz"}) {
    const Pixels& p = std::string(stem) == "karte" ? karte : mapz;
    for (const auto& kind : picture_saves::saves()) {
      if (kind.save == Save::bmp24 || picture_saves::encode(p, kind.save).empty()) continue;
      SCOPED_TRACE(std::string(stem) + " as " + kind.name);
      save(w.dir, stem, p, kind.save);
      std::string err;
      // Compared inside EXPECT_TRUE so that a failure does not print whole binary files.
      EXPECT_TRUE(w.compile(&err) == reference) << "the outputs differ from the 24-bit save's";
      // Only a save that drops information says so.
      EXPECT_EQ(err.find("note:") != std::string::npos, kind.save == Save::png_rgb16) << err;
    }
    // Puts the 24-bit save back, so that only one of the two pictures differs from the reference
    // at a time.
    save(w.dir, stem, p, Save::bmp24);
  }
}

TEST(PaintedSaves, MapzReadByItsOwnHeaderGivesTheAltitudesOfOneSavedLikeKarte) {
  PaintedWorld w;
  save(w.dir, "karte", karte_of(w.colours), Save::bmp24);
  save(w.dir, "mapz", mapz_of(kSide, kSide), Save::bmp24);
  const auto reference = w.compile();

  // Cropped karte, full mapz: karte's part of it is read.
  Pixels larger = mapz_of(kSide + 21, kSide + 9);
  save(w.dir, "mapz", larger, Save::bmp24);
  std::string err;
  EXPECT_TRUE(w.compile(&err) == reference);
  EXPECT_NE(err.find("bmp/mapz.bmp: warning: 69 x 57, but bmp/karte.bmp is 48 x 48: only its "
                     "top-left 48 x 48 pixels are read"),
            std::string::npos)
      << err;

  // Top-down beside bottom-up: the same picture, no warning.
  save(w.dir, "mapz", mapz_of(kSide, kSide), Save::bmp24_top_down);
  EXPECT_TRUE(w.compile(&err) == reference);
  EXPECT_EQ(err.find("mapz"), std::string::npos) << err;

  // Smaller: offset 0 (grey 128) beyond it.
  Pixels smaller = mapz_of(kSide - 10, kSide);
  save(w.dir, "mapz", smaller, Save::bmp24);
  const auto from_smaller = w.compile(&err);
  EXPECT_NE(err.find("the cells beyond it take altitude offset 0"), std::string::npos) << err;
  // The missing ten columns are filled in by hand with grey 128. Equal outputs then show that
  // cells beyond the picture are read as exactly that grey.
  for (auto& row : smaller) row.resize(kSide, 0x808080);
  save(w.dir, "mapz", smaller, Save::bmp24);
  EXPECT_TRUE(w.compile() == from_smaller);
  // Guards the check above: the ten columns do matter to the outputs.
  EXPECT_FALSE(from_smaller == reference);

  // --strict stops at the warning, before anything is written.
  save(w.dir, "mapz", larger, Save::bmp24);
  for (const char* name : {"world.map", "statics.dat", "statics.idx"}) fs::remove(w.dir / name);
  std::vector<std::string> strict = kCompile;
  strict.push_back("--strict");
  const auto r = run_terravel_with_args(w.dir.path(), strict);
  // A warning under --strict ends with 1, while a picture that cannot be read ends with 2.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(outputs(w.dir).empty());
}

TEST(PaintedSaves, AnEditOfMapzIsCompiledWhereTheFullCompilePutsIt) {
  // mapz top-down beside a bottom-up karte, or taller than karte: the
  // incremental compile finds the edit where the full compile reads it.
  struct Case {
    const char* what;
    int height;
    Save save;
  };
  // A bottom-up file stores its last row first, so the height decides where a row lies: picture
  // row 10 is stored row 37 of 48 but 53 of 64. Top-down it is stored row 10. Using karte's layout
  // for mapz would look for the edit in the wrong place.
  const Case cases[] = {{"top-down", kSide, Save::bmp24_top_down},
                        {"taller", kSide + 16, Save::bmp24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaintedWorld w;
    save(w.dir, "karte", karte_of(w.colours), Save::bmp24);
    Pixels mapz = mapz_of(kSide, c.height);
    save(w.dir, "mapz", mapz, c.save);
    const std::vector<std::string> local = {"--quiet", "compile", "--seed",
                                            "3",       "--draws", "local"};
    ASSERT_EQ(run_terravel_with_args(w.dir.path(), local).status, 0);
    // The first index is the row. This cell goes from grey 160 to 240, and the next one, in row
    // 46, from 151 to 16.
    mapz[10][20] = 0xF0F0F0;
    mapz[kSide - 2][5] = 0x101010;
    save(w.dir, "mapz", mapz, c.save);
    const auto inc = run_terravel_with_args(w.dir.path(), {"--quiet", "compile", "--incremental"});
    ASSERT_EQ(inc.status, 0) << inc.err;
    // Kept in memory because the full compile that follows writes the same three files.
    const auto incremental = outputs(w.dir);
    ASSERT_EQ(run_terravel_with_args(w.dir.path(), local).status, 0);
    EXPECT_TRUE(incremental == outputs(w.dir)) << inc.err;
  }
}

TEST(PaintedSaves, KartePngStandsInForAMissingKarteBmp) {
  PaintedWorld w;
  const Pixels karte = karte_of(w.colours);
  save(w.dir, "karte", karte, Save::bmp24);
  save(w.dir, "mapz", mapz_of(kSide, kSide), Save::bmp24);
  const auto reference = w.compile();
  if (!picture_saves::encode(karte, Save::png_rgb).empty()) {
    save(w.dir, "karte", karte, Save::png_rgb);
    EXPECT_TRUE(w.compile() == reference);
  }
  // Both names there: neither is read.
  w.dir.write("bmp/karte.bmp", picture_saves::encode(karte, Save::bmp24));
  // Written directly, since save would remove the other name. The bytes are a BMP under a .png
  // name, so the case needs no PNG support: the two names alone cause the error.
  w.dir.write("bmp/karte.png", picture_saves::encode(karte, Save::bmp24));
  for (const char* name : {"world.map", "statics.dat", "statics.idx"}) fs::remove(w.dir / name);
  const auto r = run_terravel_with_args(w.dir.path(), kCompile);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "terravel: error: bmp/karte.bmp: is there beside bmp/karte.png, and only one of them "
            "can be read; fix: remove or rename the one that is not the picture to compile\n");
  EXPECT_TRUE(outputs(w.dir).empty());
}

TEST(PaintedSaves, TheStateFollowsThePictureThatIsRead) {
  if (!common::png_supported()) GTEST_SKIP() << "no libpng in this build";
  PaintedWorld w;
  Pixels karte = karte_of(w.colours);
  save(w.dir, "karte", karte, Save::png_palette);
  save(w.dir, "mapz", mapz_of(kSide, kSide), Save::png_grey);
  const std::vector<std::string> once = {"watch", "--once", "--no-extract", "--seed", "5"};
  ASSERT_EQ(run_terravel_with_args(w.dir.path(), once).status, 0);
  // The same pixels saved another way are no change; an edited pixel is one block.
  save(w.dir, "karte", karte, Save::bmp8);
  // Both the format and the file name have changed since the first run, from karte.png to
  // karte.bmp, so "unchanged" must come from comparing pixels.
  auto r = run_terravel_with_args(w.dir.path(), once);
  EXPECT_NE(r.out.find("unchanged: the world is as the last compile made it"), std::string::npos)
      << r.out << r.err;
  // The list holds no colour twice, and this cell is not in the square of entry 1, so its colour
  // really changes.
  karte[20][30] = w.colours[1];
  save(w.dir, "karte", karte, Save::png_rgb);
  r = run_terravel_with_args(w.dir.path(), once);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("rebuilt: changed bmp/karte.png (1 block)"), std::string::npos) << r.out;
}

TEST(PaintedSaves, WhatIsNotReadStopsCompileAndCheckInOneLine) {
  PaintedWorld w;
  const Pixels karte = karte_of(w.colours);
  const std::string good = picture_saves::encode(karte, Save::bmp24);
  save(w.dir, "mapz", mapz_of(kSide, kSide), Save::bmp24);
  // Returns the good picture with one byte replaced. In a BMP header, byte 28 begins the bits per
  // pixel and byte 30 the compression, so each case spoils a single field.
  auto with = [&](std::size_t at, std::uint8_t value) {
    std::string b = good;
    b[at] = static_cast<char>(value);
    return b;
  };
  std::string index_past = picture_saves::encode(karte, Save::bmp8);
  index_past[46] = 4;  // four colours in the table, more in the pixels
  // says is the text that follows the file name. The JPEG bytes are given with their length
  // because they hold a NUL, where a plain C string would end.
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  };
  const Case cases[] = {
      {"16-bit", with(28, 16), "is a 16-bit BMP (5-5-5)"},
      {"RLE", with(30, 1), "is a BMP with RLE compression"},
      {"JPEG", std::string("\xFF\xD8\xFF\xE1\x00\x10", 6) + good, "is a JPEG"},
      {"GIF", "GIF87a" + good, "is a GIF"},
      {"text", "Example world of terravel\n", "is not an image (it begins with \"Example\")"},
      {"empty", "", "is empty"},
      {"lying header", good.substr(0, good.size() / 2), "ends before its pixels do"},
      {"index past the palette", index_past, "is an 8-bit BMP with a palette whose pixel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.dir.write("bmp/karte.bmp", c.bytes);
    for (const char* name : {"world.map", "statics.dat", "statics.idx"}) fs::remove(w.dir / name);
    const auto compile = run_terravel_with_args(w.dir.path(), kCompile);
    EXPECT_EQ(compile.status, 2);
    EXPECT_EQ(compile.err.rfind("terravel: error: bmp/karte.bmp: " + std::string(c.says), 0), 0u)
        << compile.err;
    EXPECT_NE(compile.err.find("; fix: "), std::string::npos) << compile.err;
    // One newline in all of standard error: the fault and its fix share a line, and nothing else
    // is printed.
    EXPECT_EQ(std::count(compile.err.begin(), compile.err.end(), '\n'), 1) << compile.err;
    EXPECT_TRUE(outputs(w.dir).empty());

    // The check reports the same fault on standard output, inside a longer line and with no colon
    // after the file name.
    const auto check = run_terravel_with_args(w.dir.path(), {"check"});
    EXPECT_EQ(check.status, 2);
    EXPECT_NE(check.out.find(": error: a compile stops here: bmp/karte.bmp " + std::string(c.says)),
              std::string::npos)
        << check.out;
  }
}

}  // namespace
}  // namespace terravel
