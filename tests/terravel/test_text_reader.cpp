#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/errors.h"
#include "scripts/text_reader.h"
#include "test_support.h"

namespace terravel {
namespace {

// What a number read leaves behind: the result, the value, the text still
// unread and the end-of-file flag.
struct NumberCase {
  const char* text;
  Radix radix;
  Scan result;
  std::int32_t value;  // checked when result is ok
  const char* rest;
  // True where the read had to look past the last character: "a8" ends while more digits could
  // follow, but "12g" stops at the g.
  bool eof;
};

// The text must be the one the reader was built from, since the position is used as an offset into
// it. A position equal to the length gives an empty string; a larger one makes substr throw.
std::string rest_of(const TextReader& in, const std::string& text) {
  return text.substr(in.position());
}

Scan read(TextReader& in, Radix radix, std::int32_t& v) {
  switch (radix) {
    case Radix::hexadecimal:
      return in.read_hex(v);
    case Radix::decimal:
      return in.read_dec(v);
    default:
      return in.read_int(v);
  }
}

constexpr Radix kHex = Radix::hexadecimal;
constexpr Radix kDec = Radix::decimal;
constexpr Radix kAuto = Radix::automatic;
constexpr Scan kOk = Scan::ok;
constexpr Scan kNo = Scan::no_number;
constexpr Scan kEof = Scan::eof;

// Decimal values wrap like the hexadecimal ones: 4294967297 is 2^32 + 1 and gives 1, and
// -2147483649 negates 0x80000001 to 0x7FFFFFFF, which is INT_MAX. With the automatic radix, "08"
// is octal because of its leading 0, so the 8 is no digit and stays unread behind the value 0.
const NumberCase kNumberCases[] = {
    // Hexadecimal: prefix optional, either letter case, optional sign.
    {"00FF00 3", kHex, kOk, 0x00FF00, " 3", false},
    {"0x00ff00\n", kHex, kOk, 0x00FF00, "\n", false},
    {"0X4080c0,", kHex, kOk, 0x4080C0, ",", false},
    {"a8", kHex, kOk, 0xA8, "", true},
    {" \t\n\n  7f zz", kHex, kOk, 0x7F, " zz", false},
    {"-1 ", kHex, kOk, -1, " ", false},
    {"+10", kHex, kOk, 16, "", true},
    {"-0x10;", kHex, kOk, -16, ";", false},
    {"12g", kHex, kOk, 0x12, "g", false},
    {"0", kHex, kOk, 0, "", true},
    {"FFFFFFFF", kHex, kOk, -1, "", true},
    {"123456789 ", kHex, kOk, 0x23456789, " ", false},  // wraps in 32 bits
    {"100000000 ", kHex, kOk, 0, " ", false},
    // "0x" without a hexadecimal digit: the 0 is the value, the x is gone.
    {"0xg", kHex, kOk, 0, "g", false},
    {"0x", kHex, kOk, 0, "", true},
    {"0x 5", kHex, kOk, 0, " 5", false},
    // Failed reads: a sign stays consumed, anything else stays unread.
    {"-g", kHex, kNo, 0, "g", false},
    {"- 5", kHex, kNo, 0, " 5", false},
    {"\n  +\n1", kHex, kNo, 0, "\n1", false},
    {"-", kHex, kNo, 0, "", true},
    {"g1", kHex, kNo, 0, "g1", false},
    {"  # comment", kHex, kNo, 0, "# comment", false},
    {"x1", kHex, kNo, 0, "x1", false},
    {"", kHex, kEof, 0, "", true},
    {" \n\t\n ", kHex, kEof, 0, "", true},
    // Decimal: no prefix, leading zeros are decimal.
    {"42 ", kDec, kOk, 42, " ", false},
    {"-5\n", kDec, kOk, -5, "\n", false},
    {"+7", kDec, kOk, 7, "", true},
    {"09,", kDec, kOk, 9, ",", false},
    {"0x10", kDec, kOk, 0, "x10", false},
    {"1e5", kDec, kOk, 1, "e5", false},
    {"-0 ", kDec, kOk, 0, " ", false},
    {"4294967297 ", kDec, kOk, 1, " ", false},
    {"2147483648 ", kDec, kOk, INT_MIN, " ", false},
    {"-2147483649 ", kDec, kOk, INT_MAX, " ", false},
    {"ab", kDec, kNo, 0, "ab", false},
    {"+-5", kDec, kNo, 0, "-5", false},
    {"\n\n", kDec, kEof, 0, "", true},
    // Automatic radix: 0x hexadecimal, leading 0 octal, else decimal.
    {"19\n", kAuto, kOk, 19, "\n", false},
    {"010 ", kAuto, kOk, 8, " ", false},
    {"-010 ", kAuto, kOk, -8, " ", false},
    {"0x1F ", kAuto, kOk, 31, " ", false},
    {"0X1f", kAuto, kOk, 31, "", true},
    {"08", kAuto, kOk, 0, "8", false},
    {"0xz", kAuto, kOk, 0, "z", false},
    {"-0x", kAuto, kOk, 0, "", true},
    {"0 ", kAuto, kOk, 0, " ", false},
    {"a", kAuto, kNo, 0, "a", false},
};

TEST(TextReader, NumbersLikeFormattedInput) {
  for (const NumberCase& c : kNumberCases) {
    // The checks below don't stop the loop, so a failure has to name its row. The radix is cast
    // because a scoped enum has no stream output of its own.
    SCOPED_TRACE(::testing::Message()
                 << "text \"" << c.text << "\" radix " << static_cast<int>(c.radix));
    TextReader in(c.text, "case");
    // The start value appears in no row. Starting from 0 would hide a failed read that stores 0.
    std::int32_t v = 12345;
    EXPECT_EQ(read(in, c.radix, v), c.result);
    if (c.result == Scan::ok) {
      EXPECT_EQ(v, c.value);
    } else {
      EXPECT_EQ(v, 12345) << "a failed read leaves the value alone";
    }
    EXPECT_EQ(rest_of(in, c.text), c.rest);
    EXPECT_EQ(in.eof(), c.eof);
  }
}

TEST(TextReader, UnsignedHexKeepsAllBits) {
  TextReader in("FFFFFFFF -2 zz", "case");
  std::uint32_t v = 7;
  EXPECT_EQ(in.read_hex(v), Scan::ok);
  EXPECT_EQ(v, 0xFFFFFFFFu);
  // A minus sign is accepted for an unsigned target too, and the value wraps: -2 becomes 2^32 - 2.
  EXPECT_EQ(in.read_hex(v), Scan::ok);
  EXPECT_EQ(v, 0xFFFFFFFEu);
  EXPECT_EQ(in.read_hex(v), Scan::no_number);
  EXPECT_EQ(v, 0xFFFFFFFEu);
}

TEST(TextReader, FailedReadsRepeatAtTheSameCharacter) {
  // Nothing but the sign is consumed, so a table reader that goes on reading
  // stays on the bad character.
  TextReader in("+abc 5", "case");
  std::int32_t v = 0;
  // The first read takes the + and stops at the a; the second starts at the a and fails without
  // moving.
  EXPECT_EQ(in.read_dec(v), Scan::no_number);
  EXPECT_EQ(in.read_dec(v), Scan::no_number);
  EXPECT_EQ(in.get_char(), 'a');
  // The a was taken by get_char, so the hexadecimal read begins at the b and stops at the space.
  EXPECT_EQ(in.read_hex(v), Scan::ok);  // "bc"
  EXPECT_EQ(v, 0xBC);
  EXPECT_EQ(in.read_dec(v), Scan::ok);
  EXPECT_EQ(v, 5);
}

TEST(TextReader, OneCharacterAfterAValue) {
  // The character read behind a value: a comma only when it stands right
  // behind it; CR LF arrives as a lone line end; a lone CR stays.
  TextReader in("5,6 ,7\r\n8\r9", "case");
  std::int32_t v = 0;
  // ASSERT ends the test here, as the later checks mean nothing once the position is wrong.
  ASSERT_EQ(in.read_dec(v), Scan::ok);
  EXPECT_EQ(in.get_char(), ',');
  ASSERT_EQ(in.read_dec(v), Scan::ok);
  EXPECT_EQ(v, 6);
  // The space comes out before the comma, so a caller that takes one character after the 6 doesn't
  // see the separator.
  EXPECT_EQ(in.get_char(), ' ');
  EXPECT_EQ(in.get_char(), ',');
  ASSERT_EQ(in.read_dec(v), Scan::ok);
  EXPECT_EQ(in.get_char(), '\n');
  ASSERT_EQ(in.read_dec(v), Scan::ok);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(in.get_char(), '\r');
  ASSERT_EQ(in.read_dec(v), Scan::ok);
  EXPECT_EQ(v, 9);
  // Looking for another digit behind the 9 ran into the end, which sets the flag before get_char
  // is called.
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(in.get_char(), -1);
}

TEST(TextReader, EndOfFileFlagOnlyOnceAReadTriedToPassTheEnd) {
  TextReader in("5\n", "case");
  std::int32_t v = 0;
  // The line break stops the digits, so this read never reaches the end.
  EXPECT_EQ(in.read_dec(v), Scan::ok);
  EXPECT_FALSE(in.eof());
  EXPECT_TRUE(!in.at_end());
  EXPECT_EQ(in.get_char(), '\n');
  EXPECT_TRUE(in.at_end());
  EXPECT_FALSE(in.eof()) << "having taken the last character is not the end-of-file state";
  EXPECT_EQ(in.peek(), -1);
  EXPECT_FALSE(in.eof()) << "peeking does not set it";
  EXPECT_EQ(in.read_dec(v), Scan::eof);
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(v, 5);

  TextReader skip("  \n\t", "case");
  skip.skip_space();
  EXPECT_TRUE(skip.eof());
  TextReader before_x("  \n x", "case");
  // The blanks and the line break are consumed but the x is not, as the get_char that follows
  // shows.
  EXPECT_EQ(before_x.peek_after_space(), 'x');
  EXPECT_EQ(before_x.get_char(), 'x');
  EXPECT_FALSE(before_x.eof());
}

TEST(TextReader, LineReadsStopAfterTheLineEndOrAtTheLimit) {
  std::string got;
  TextReader in("abcdefgh\nabc\n\nxyz", "case");
  // With a limit of 4, the line "abcdefgh\n" takes three reads: "abcd", "efgh" and the line end by
  // itself.
  EXPECT_TRUE(in.read_line(4, &got));
  EXPECT_EQ(got, "abcd");
  EXPECT_TRUE(in.read_line(4, &got));
  EXPECT_EQ(got, "efgh");
  EXPECT_TRUE(in.read_line(4, &got));
  EXPECT_EQ(got, "\n") << "a read at the limit leaves the line end for the next read";
  EXPECT_TRUE(in.read_line(4, &got));
  EXPECT_EQ(got, "abc\n") << "three characters and the line end fill four";
  EXPECT_TRUE(in.read_line(99, &got));
  EXPECT_EQ(got, "\n");
  EXPECT_FALSE(in.eof());
  EXPECT_TRUE(in.read_line(99, &got));
  EXPECT_EQ(got, "xyz") << "a last line without its line break";
  EXPECT_TRUE(in.eof());
  // A read that finds nothing also empties the string, so the "xyz" of the read before doesn't
  // linger.
  EXPECT_FALSE(in.read_line(99, &got));
  EXPECT_EQ(got, "");

  TextReader crlf("ab\r\ncd\r\n", "case");
  EXPECT_TRUE(crlf.read_line(99, &got));
  EXPECT_EQ(got, "ab\n");
  // CR LF counts as one character towards the limit: c, d and the line end fill three.
  EXPECT_TRUE(crlf.read_line(3, &got));
  EXPECT_EQ(got, "cd\n");
  EXPECT_FALSE(crlf.eof());
  EXPECT_FALSE(crlf.read_line(3));
  EXPECT_TRUE(crlf.eof());

  TextReader exact("abc\n", "case");
  EXPECT_TRUE(exact.read_line(4));
  EXPECT_FALSE(exact.eof()) << "the read stopped at the line end and did not look further";
}

TEST(TextReader, NumbersAcrossLinesAndLineCount) {
  TextReader in("\n\n  12\r\n\r\n  -3\t0x1f\n", "t.txt");
  std::int32_t a = 0, b = 0, c = 0;
  EXPECT_EQ(in.line(), 1);
  EXPECT_EQ(in.read_dec(a), Scan::ok);
  EXPECT_EQ(in.line(), 3);
  EXPECT_EQ(in.read_dec(b), Scan::ok);
  EXPECT_EQ(in.line(), 5);
  EXPECT_EQ(in.read_hex(c), Scan::ok);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -3);
  EXPECT_EQ(c, 31);
  EXPECT_EQ(in.name(), "t.txt");

  // Stepping back over a line end counts back, near the start as far on.
  TextReader back("a\nb\nc\n", "u.txt");
  for (int i = 0; i < 4; ++i) back.get();  // past "a\nb\n"
  EXPECT_EQ(back.line(), 3);
  back.unget();
  EXPECT_EQ(back.line(), 2);
  back.get();
  back.get();
  EXPECT_EQ(back.line(), 3);
  for (int i = 0; i < 3; ++i) back.unget();  // just past "a\n"
  EXPECT_EQ(back.line(), 2);
  back.unget();
  EXPECT_EQ(back.line(), 1);
}

TEST(TextReader, OpeningFiles) {
  testing::TempDir dir;
  dir.write("scripts/t.txt", "1\r\n2\r\n");
  auto in = TextReader::open(dir / "scripts/t.txt");
  ASSERT_TRUE(in.has_value());
  std::string line;
  in->read_line(99, &line);
  EXPECT_EQ(line, "1\n");

  EXPECT_FALSE(TextReader::open(dir / "scripts/none.txt").has_value());
  EXPECT_FALSE(TextReader::open(dir / "scripts").has_value()) << "a folder is not a table";

  const TableFile table(dir / "scripts", "t.txt");
  // Unlike read_line above, which turned CR LF into a lone line end, the table text keeps both
  // characters.
  EXPECT_EQ(table.text().text, "1\r\n2\r\n") << "a table file holds the bytes as written";
  EXPECT_EQ(table.text().name, (dir / "scripts" / "t.txt").string()) << "the name as made";
  for (const char* name : {"none.txt", "."}) {
    ::testing::internal::CaptureStderr();  // "a folder is not read"
    // The error must be caught inside the loop, so that the capture is closed before the next pass
    // opens one; GoogleTest allows one stderr capture at a time.
    try {
      TableFile(dir / "scripts", name);
      ADD_FAILURE() << "no error for " << name;
    } catch (const FatalError& e) {
      // The message holds the name as passed in, without the folder.
      EXPECT_EQ(e.what(), "\nError: Can't open " + std::string(name) + ".");
    }
    ::testing::internal::GetCapturedStderr();
  }
}

// A file with a mistake on every line is read in time linear in its length:
// the text of a warning is built only while the warnings are printed, and
// not at all once the reading is out of step. The ones past the cap still
// count in the closing line.
TEST(TextReader, WarningTextIsBuiltOnlyWhenPrinted) {
  int built = 0;
  auto message = [&] {
    ++built;
    return std::string("bad value");
  };
  ::testing::internal::CaptureStderr();
  {
    TextReader in("", "w.txt");
    for (int line = 1; line <= 25; ++line) in.warn(line, kOtherFinding, message);
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(built, StderrSink::kWarningsPerFile);
  EXPECT_NE(err.find("w.txt:20: warning: bad value\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("w.txt:21:"), std::string::npos) << err;
  EXPECT_NE(err.find("w.txt: warning: 5 more warnings suppressed\n"), std::string::npos) << err;

  built = 0;
  ::testing::internal::CaptureStderr();
  {
    TextReader in("", "s.txt");
    in.warn_shift(1, kOtherFinding, message);
    in.warn_shift(2, kOtherFinding, message);
    in.warn(3, kOtherFinding, message);
    EXPECT_TRUE(in.shifted());
  }
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(built, 1);
  EXPECT_EQ(err, "s.txt:1: warning: bad value; the reading is out of step from here on\n");
}

}  // namespace
}  // namespace terravel
