// The formatted-input reader every rule table uses. The first byte of the input
// says how many of the following bytes are a program of reads; the rest is the
// text. The program runs over the text again and again, and each read is
// checked against the text as C's formatted input sees it (CR LF read as LF).

#include <algorithm>
#include <cstdlib>
#include <string>

#include "scripts/smoothing_tables.h"
#include "scripts/text_reader.h"
#include "terravel_fuzz.h"

namespace {

using terravel::Scan;

bool is_space(int c) { return c >= 0 && terravel::is_c_space(c); }

// Text mode: a CR directly before an LF is dropped.
std::string text_mode(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i)
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) out.push_back(raw[i]);
  return out;
}

class Checker {
 public:
  explicit Checker(std::string text) : text_(std::move(text)) {}

  int at(std::size_t pos) const {
    return pos < text_.size() ? static_cast<unsigned char>(text_[pos]) : -1;
  }
  std::size_t size() const { return text_.size(); }

  // From `from`, the first character that is not white space.
  std::size_t after_space(std::size_t from) const {
    while (is_space(at(from))) ++from;
    return from;
  }

  // A number read from `from` to `to` with result `scan` and value `value`.
  void number(std::size_t from, std::size_t to, Scan scan, std::int32_t value, int base) const {
    const std::size_t start = after_space(from);
    if (scan == Scan::eof) {
      FUZZ_CHECK(start == size() && to == size());
      return;
    }
    FUZZ_CHECK(to >= start);
    const std::string token = text_.substr(start, to - start);
    if (scan == Scan::no_number) {
      // Nothing but a sign is taken.
      FUZZ_CHECK(token.empty() || token == "+" || token == "-");
      return;
    }
    // Short numbers fit in 64 bits: C's conversion must agree, and it must
    // stop where the reader stopped (a "0x" that no digit follows is taken
    // whole by the reader but converts as its 0).
    if (token.size() > 9) return;
    char* end = nullptr;
    const long long expected = std::strtoll(token.c_str(), &end, base);
    const std::size_t used = static_cast<std::size_t>(end - token.c_str());
    FUZZ_CHECK(static_cast<std::int32_t>(static_cast<std::uint64_t>(expected)) == value);
    const bool bare_prefix =
        used + 1 == token.size() && (token.back() == 'x' || token.back() == 'X');
    FUZZ_CHECK(used == token.size() || bare_prefix);
  }

  int line_at(std::size_t pos) const {
    return 1 + static_cast<int>(
                   std::count(text_.begin(), text_.begin() + static_cast<long>(pos), '\n'));
  }

 private:
  std::string text_;
};

// Runs one operation of the program on the reader and checks it against the
// text as C's formatted input would see it.
void run_step(std::uint8_t op, terravel::TextReader& in, terravel::RuleRecordReader& records,
              const Checker& text) {
  const std::size_t before = in.position();
  std::int32_t value = 0;
  switch (op % 13) {
    case 0: {
      const Scan s = in.read_dec(value);
      text.number(before, in.position(), s, value, 10);
      break;
    }
    case 1: {
      const Scan s = in.read_hex(value);
      text.number(before, in.position(), s, value, 16);
      break;
    }
    case 2: {
      const Scan s = in.read_int(value);
      text.number(before, in.position(), s, value, 0);
      break;
    }
    case 3: {
      std::uint32_t u = 0;
      const Scan s = in.read_hex(u);
      text.number(before, in.position(), s, static_cast<std::int32_t>(u), 16);
      break;
    }
    case 4:
      FUZZ_CHECK(in.get_char() == text.at(before));
      break;
    case 5: {
      // Line reads of 1 to 16 characters, or of a free line's 99.
      const std::size_t max_chars = op / 13 < 16 ? op / 13 + 1 : 99;
      std::string got;
      const bool any = in.read_line(max_chars, &got);
      FUZZ_CHECK(any == !got.empty());
      FUZZ_CHECK(got.size() <= max_chars && got.size() == in.position() - before);
      FUZZ_CHECK(got.find('\n') == std::string::npos || got.find('\n') + 1 == got.size());
      for (std::size_t i = 0; i < got.size(); ++i)
        FUZZ_CHECK(static_cast<unsigned char>(got[i]) == text.at(before + i));
      break;
    }
    case 6:
      in.skip_space();
      FUZZ_CHECK(in.position() == text.after_space(before));
      break;
    case 7:
      FUZZ_CHECK(in.peek_after_space() == text.at(text.after_space(before)));
      FUZZ_CHECK(in.position() == text.after_space(before));
      FUZZ_CHECK(in.peek() == text.at(in.position()));
      break;
    case 8:
      FUZZ_CHECK(in.line() == text.line_at(before));
      break;
    case 9: {
      terravel::Slot slot;
      records.slot(slot);
      break;
    }
    case 10: {
      std::vector<std::int32_t> list;
      records.colour_list(list);
      FUZZ_CHECK(list.size() <= text.size());
      break;
    }
    case 11:
      records.free_line();
      break;
    case 12:
      records.skip_rest_of_line();
      FUZZ_CHECK(in.position() == text.size() || text.at(in.position() - 1) == '\n');
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t program_size = std::min<std::size_t>(data[0] % 16 + 1, size - 1);
  if (program_size == 0) return 0;
  const std::uint8_t* program = data + 1;
  const std::string_view raw = fuzz::as_text(data + 1 + program_size, size - 1 - program_size);

  terravel::TextReader in(std::string(raw), "fuzz.txt");
  terravel::RuleRecordReader records(in);
  const Checker text(text_mode(raw));

  const std::size_t steps = 4 * text.size() + 64;
  bool was_eof = false;
  for (std::size_t step = 0; step < steps; ++step) {
    const std::uint8_t op = program[step % program_size];
    const std::size_t before = in.position();
    run_step(op, in, records, text);
    FUZZ_CHECK(in.position() >= before && in.position() <= text.size());
    FUZZ_CHECK(in.at_end() == (in.position() == text.size()));
    FUZZ_CHECK(!was_eof || in.eof());  // the end-of-file indicator stays set
    was_eof = in.eof();
  }
  return 0;
}
