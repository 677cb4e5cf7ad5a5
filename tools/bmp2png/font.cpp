// The tiny font of bmp2png's drawn pictures and the picture of console text.
#include <algorithm>
#include <string>

#include "picture.h"

namespace bmp2png {

namespace {

// Each glyph: seven rows top to bottom, five pixels each, left to right. A
// letter with a descender is drawn one row lower, into the gap below the line.
struct Glyph {
  char32_t code;
  // 41 characters: seven rows of five with a separator between rows. draw_glyph finds pixels by
  // position alone, so a row of another length would shift all the rows after it.
  const char* rows;
  // The default lets table entries without a descender leave this out.
  bool descends = false;
};

// The order is free, since draw_glyph searches the whole table, but each code may stand here only
// once: the search does not stop at a match, so a repeated descending glyph would be moved down
// twice.
constexpr Glyph kGlyphs[] = {
    {U' ', "00000/00000/00000/00000/00000/00000/00000"},
    {U'!', "00100/00100/00100/00100/00100/00000/00100"},
    {U'"', "01010/01010/00000/00000/00000/00000/00000"},
    {U'#', "01010/01010/11111/01010/11111/01010/01010"},
    {U'$', "00100/01111/10100/01110/00101/11110/00100"},
    {U'%', "11001/11010/00010/00100/01000/01011/10011"},
    {U'&', "01100/10010/10100/01000/10101/10010/01101"},
    {U'\'', "00100/00100/00000/00000/00000/00000/00000"},
    {U'(', "00010/00100/01000/01000/01000/00100/00010"},
    {U')', "01000/00100/00010/00010/00010/00100/01000"},
    {U'*', "00000/00100/10101/01110/10101/00100/00000"},
    {U'+', "00000/00100/00100/11111/00100/00100/00000"},
    {U',', "00000/00000/00000/00000/00110/00100/01000"},
    {U'-', "00000/00000/00000/11111/00000/00000/00000"},
    {U'.', "00000/00000/00000/00000/00000/00110/00110"},
    {U'/', "00001/00010/00010/00100/01000/01000/10000"},
    {U'0', "01110/10001/10011/10101/11001/10001/01110"},
    {U'1', "00100/01100/00100/00100/00100/00100/01110"},
    {U'2', "01110/10001/00001/00010/00100/01000/11111"},
    {U'3', "11111/00010/00100/00010/00001/10001/01110"},
    {U'4', "00010/00110/01010/10010/11111/00010/00010"},
    {U'5', "11111/10000/11110/00001/00001/10001/01110"},
    {U'6', "00110/01000/10000/11110/10001/10001/01110"},
    {U'7', "11111/00001/00010/00100/01000/01000/01000"},
    {U'8', "01110/10001/10001/01110/10001/10001/01110"},
    {U'9', "01110/10001/10001/01111/00001/00010/01100"},
    {U':', "00000/00110/00110/00000/00110/00110/00000"},
    {U';', "00000/00110/00110/00000/00110/00100/01000"},
    {U'<', "00010/00100/01000/10000/01000/00100/00010"},
    {U'=', "00000/00000/11111/00000/11111/00000/00000"},
    {U'>', "01000/00100/00010/00001/00010/00100/01000"},
    {U'?', "01110/10001/00001/00010/00100/00000/00100"},
    {U'@', "01110/10001/00001/01101/10101/10101/01110"},
    {U'A', "01110/10001/10001/11111/10001/10001/10001"},
    {U'B', "11110/10001/10001/11110/10001/10001/11110"},
    {U'C', "01110/10001/10000/10000/10000/10001/01110"},
    {U'D', "11100/10010/10001/10001/10001/10010/11100"},
    {U'E', "11111/10000/10000/11110/10000/10000/11111"},
    {U'F', "11111/10000/10000/11110/10000/10000/10000"},
    {U'G', "01110/10001/10000/10111/10001/10001/01111"},
    {U'H', "10001/10001/10001/11111/10001/10001/10001"},
    {U'I', "01110/00100/00100/00100/00100/00100/01110"},
    {U'J', "00111/00010/00010/00010/00010/10010/01100"},
    {U'K', "10001/10010/10100/11000/10100/10010/10001"},
    {U'L', "10000/10000/10000/10000/10000/10000/11111"},
    {U'M', "10001/11011/10101/10101/10001/10001/10001"},
    {U'N', "10001/10001/11001/10101/10011/10001/10001"},
    {U'O', "01110/10001/10001/10001/10001/10001/01110"},
    {U'P', "11110/10001/10001/11110/10000/10000/10000"},
    {U'Q', "01110/10001/10001/10001/10101/10010/01101"},
    {U'R', "11110/10001/10001/11110/10100/10010/10001"},
    {U'S', "01111/10000/10000/01110/00001/00001/11110"},
    {U'T', "11111/00100/00100/00100/00100/00100/00100"},
    {U'U', "10001/10001/10001/10001/10001/10001/01110"},
    {U'V', "10001/10001/10001/10001/10001/01010/00100"},
    {U'W', "10001/10001/10001/10101/10101/10101/01010"},
    {U'X', "10001/10001/01010/00100/01010/10001/10001"},
    {U'Y', "10001/10001/10001/01010/00100/00100/00100"},
    {U'Z', "11111/00001/00010/00100/01000/10000/11111"},
    {U'[', "01110/01000/01000/01000/01000/01000/01110"},
    {U'\\', "10000/01000/01000/00100/00010/00010/00001"},
    {U']', "01110/00010/00010/00010/00010/00010/01110"},
    {U'^', "00100/01010/10001/00000/00000/00000/00000"},
    {U'_', "00000/00000/00000/00000/00000/00000/11111"},
    {U'`', "01000/00100/00000/00000/00000/00000/00000"},
    {U'a', "00000/00000/01110/00001/01111/10001/01111"},
    {U'b', "10000/10000/10110/11001/10001/10001/11110"},
    {U'c', "00000/00000/01110/10000/10000/10001/01110"},
    {U'd', "00001/00001/01101/10011/10001/10001/01111"},
    {U'e', "00000/00000/01110/10001/11111/10000/01110"},
    {U'f', "00110/01001/01000/11100/01000/01000/01000"},
    {U'g', "00000/01111/10001/10001/01111/00001/01110", true},
    {U'h', "10000/10000/10110/11001/10001/10001/10001"},
    {U'i', "00100/00000/01100/00100/00100/00100/01110"},
    {U'j', "00010/00000/00110/00010/00010/10010/01100"},
    {U'k', "10000/10000/10010/10100/11000/10100/10010"},
    {U'l', "01100/00100/00100/00100/00100/00100/01110"},
    {U'm', "00000/00000/11010/10101/10101/10001/10001"},
    {U'n', "00000/00000/10110/11001/10001/10001/10001"},
    {U'o', "00000/00000/01110/10001/10001/10001/01110"},
    {U'p', "00000/11110/10001/10001/11110/10000/10000", true},
    {U'q', "00000/01111/10001/10001/01111/00001/00001", true},
    {U'r', "00000/00000/10110/11001/10000/10000/10000"},
    {U's', "00000/00000/01111/10000/01110/00001/11110"},
    {U't', "01000/01000/11100/01000/01000/01001/00110"},
    {U'u', "00000/00000/10001/10001/10001/10011/01101"},
    {U'v', "00000/00000/10001/10001/10001/01010/00100"},
    {U'w', "00000/00000/10001/10001/10101/10101/01010"},
    {U'x', "00000/00000/10001/01010/00100/01010/10001"},
    {U'y', "00000/10001/10001/10001/01111/00001/01110", true},
    {U'z', "00000/00000/11111/00010/00100/01000/11111"},
    {U'{', "00010/00100/00100/01000/00100/00100/00010"},
    {U'|', "00100/00100/00100/00100/00100/00100/00100"},
    {U'}', "01000/00100/00100/00010/00100/00100/01000"},
    {U'~', "00000/00000/01000/10101/00010/00000/00000"},
    {U'\u2190', "00000/00100/01000/11111/01000/00100/00000"},  // arrow left
    {U'\u2193', "00100/00100/00100/00100/10101/01110/00100"},  // arrow down
};
// Stands in for each code the table lacks, U+FFFD from decode among them.
constexpr const char* kMissing = "11111/10001/10001/10001/10001/10001/11111";

// Paints only the pixels marked '1', so whatever lies behind the glyph stays visible. Parts
// outside the image are cut off by Image::fill.
void draw_glyph(Image& img, int x, int y, char32_t code, Rgb colour) {
  const char* rows = kMissing;
  // For a descending glyph the whole cell moves down by one, so its seventh row falls in the first
  // of the two gap rows of the line.
  for (const Glyph& g : kGlyphs)
    if (g.code == code) rows = g.rows, y += g.descends ? 1 : 0;
  // Each row takes kGlyphW + 1 characters because of the separator: r = 2, c = 3 reads rows[15].
  for (int r = 0; r < kGlyphH; ++r)
    for (int c = 0; c < kGlyphW; ++c)
      if (rows[r * (kGlyphW + 1) + c] == '1') img.fill(x + c, y + r, 1, 1, colour);
}

// The code points of UTF-8 text; a byte that starts no valid sequence gives
// U+FFFD, which the font draws as a box.
std::u32string decode(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte tell how many bytes follow: 0xE2 >> 4 is 14, so two. A
    // continuation byte (0x80 to 0xBF) or one from 0xF8 up cannot start a sequence and gives -1.
    const int extra = b < 0x80         ? 0
                      : (b >> 5) == 6  ? 1
                      : (b >> 4) == 14 ? 2
                      : (b >> 3) == 30 ? 3
                                       : -1;
    // Keeps the payload bits of the first byte. For extra = -1 the result is meaningless, but ok
    // is false then and it is not used.
    char32_t code = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
    const std::size_t length = extra < 0 ? 1 : static_cast<std::size_t>(extra) + 1;
    // A sequence cut off by the end of the text is refused here, before the loop would read past
    // it.
    bool ok = extra >= 0 && i + length <= s.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      // Each following byte must have the form 10xxxxxx and adds six bits. E2 86 90 gives 0x02,
      // then 0x86, then 0x2190, the left arrow.
      ok = (c >> 6) == 2;
      code = (code << 6) | (c & 0x3Fu);
    }
    out += ok ? code : U'\uFFFD';
    // After a bad sequence only one byte is passed over, so the next one gets its own chance: E2
    // 41 gives U+FFFD and then 'A'.
    i += ok ? length : 1;
  }
  return out;
}

// Skips the control sequence that starts with the ESC at text[i]; returns the
// position after it. CSI (ESC [ ... final byte) and OSC (ESC ] ... BEL or
// ESC \) are read whole; any other ESC takes one byte with it.
std::size_t skip_escape(std::u32string_view text, std::size_t i) {
  // An ESC that ends the text has no kind to read.
  if (i + 1 >= text.size()) return text.size();
  const char32_t kind = text[i + 1];
  // Passes the ESC and the character after it; for kinds other than CSI and OSC this is the whole
  // skip.
  i += 2;
  if (kind == U'[') {
    while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7E)) ++i;
    // The loop stops on the final byte, which belongs to the sequence: for ESC [ 2 J it stops at
    // J. In an unfinished sequence it stops at the end of the text, and min keeps the result from
    // going beyond that.
    return std::min(i + 1, text.size());
  }
  if (kind == U']') {
    // An OSC without its end mark swallows the rest of the text. An ESC inside it that no
    // backslash follows counts as part of its content.
    for (; i < text.size(); ++i) {
      if (text[i] == 0x07) return i + 1;
      if (text[i] == 0x1B && i + 1 < text.size() && text[i + 1] == U'\\') return i + 2;
    }
  }
  return i;
}

// The lines as the terminal shows them: no control sequences, tabs expanded.
std::vector<std::u32string> screen_lines(std::u32string_view text) {
  // One empty line to begin with, so that back() is valid before the first newline.
  std::vector<std::u32string> lines(1);
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = text[i];
    if (c == 0x1B) {
      // skip_escape already returns the next position, so the step below must not run as well.
      i = skip_escape(text, i);
      continue;
    }
    ++i;
    // A tab fills up to the next multiple of 8 and moves at least one column: length 3 becomes 8,
    // and 8 becomes 16. Other control characters match no branch and vanish, so a carriage return
    // before a newline leaves no trace.
    if (c == U'\n')
      lines.emplace_back();
    else if (c == U'\t')
      lines.back().resize((lines.back().size() / 8 + 1) * 8, U' ');
    else if (c >= 0x20 && c != 0x7F)
      lines.back() += c;
  }
  // Holds for an empty line as well as for one of spaces only.
  const auto blank = [](const std::u32string& l) {
    return l.find_first_not_of(U' ') == std::u32string::npos;
  };
  while (!lines.empty() && blank(lines.back())) lines.pop_back();
  // The blank lines at the end are gone by now. If all lines were blank the list is empty, and the
  // search and the erase do nothing. Blank lines between others stay.
  const auto first = std::find_if_not(lines.begin(), lines.end(), blank);
  lines.erase(lines.begin(), first);
  return lines;
}

}  // namespace

// The loop bounds do the cutting, which at() relies on because it checks nothing: x0 = -2 with
// width 5 paints columns 0 to 2. A width or height of zero or less paints nothing.
void Image::fill(int x0, int y0, int width, int height, Rgb colour) {
  for (int y = std::max(0, y0); y < std::min(h, y0 + height); ++y)
    for (int x = std::max(0, x0); x < std::min(w, x0 + width); ++x) at(x, y) = colour;
}

// Each code point moves x by one full cell, boxes included. There is no line breaking: a newline
// is a code the font lacks and is drawn as a box.
void draw_text(Image& img, int x, int y, std::string_view utf8, Rgb colour) {
  for (const char32_t code : decode(utf8)) {
    draw_glyph(img, x, y, code, colour);
    x += kAdvance;
  }
}

// Decoding comes first, so that control sequences are skipped and columns counted in code points,
// not bytes.
Image text_picture(std::string_view console_text) {
  constexpr int kMargin = 8;
  constexpr Rgb kBackground{24, 26, 30}, kInk{214, 218, 210};
  const std::vector<std::u32string> lines = screen_lines(decode(console_text));
  // At least one column, and below one row, so empty text still gives a picture of a single blank
  // cell, 21 x 23 pixels.
  std::size_t columns = 1;
  for (const auto& l : lines) columns = std::max(columns, l.size());
  const int rows = std::max<int>(1, static_cast<int>(lines.size()));
  // The gaps after the last column (one pixel) and below the last row (two) are taken off, which
  // leaves equal margins. 80 columns and 24 rows give 495 x 230. A descender in the last row
  // reaches one pixel into the margin.
  Image img(2 * kMargin + static_cast<int>(columns) * kAdvance - 1,
            2 * kMargin + rows * kLineHeight - 2, kBackground);
  // The index in the line is the screen column, since tabs are already spaces; every code point
  // takes exactly one cell.
  for (std::size_t r = 0; r < lines.size(); ++r)
    for (std::size_t c = 0; c < lines[r].size(); ++c)
      draw_glyph(img, kMargin + static_cast<int>(c) * kAdvance,
                 kMargin + static_cast<int>(r) * kLineHeight, lines[r][c], kInk);
  return img;
}

}  // namespace bmp2png
