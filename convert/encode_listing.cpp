// encode_listing: a listing to an 8192-byte program image.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "convert/convert.h"
#include "driver/messages.h"
#include "driver/state.h"
#include "image/header.h"
#include "image/keywords.h"
#include "platform/console.h"

namespace {

// Room for the longest body that is stored, and for the three bytes that may overrun it
// before the line is refused.
inline constexpr std::size_t kBodyBufferSize = 256;
static_assert(kMaxBodySize + 3 <= kBodyBufferSize);

constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal value at `at`: white space skipped, one optional sign, then digits up to `end`;
// no digits give 0, and values beyond the signed 32-bit range stop at its ends.
std::int32_t decimal_at(const char* at, const char* const end) {
  while (at != end && is_space(*at)) ++at;
  bool negative = false;
  if (at != end && (*at == '+' || *at == '-')) negative = *at++ == '-';
  // Nine digits stay below either end, so only the digits after them are clamped.
  std::uint32_t head = 0;
  const char* const head_end = at + std::min(end - at, std::ptrdiff_t{9});
  for (; at != head_end && is_digit(*at); ++at) head = head * 10 + static_cast<unsigned>(*at - '0');
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::int64_t limit = negative ? kMax + 1 : kMax;
  std::int64_t value = head;
  for (; at != end && is_digit(*at); ++at) value = std::min(limit, value * 10 + (*at - '0'));
  return static_cast<std::int32_t>(negative ? -value : value);
}

// The digits at `at` and their value, which is exact while there are nine digits or fewer. A
// character that is not a digit follows them.
struct Digits {
  std::uint32_t value;
  const char* end;
};
Digits digits_at(const char* at) {
  Digits digits{0, at};
  for (; is_digit(*digits.end); ++digits.end) {
    digits.value = digits.value * 10 + static_cast<unsigned>(*digits.end - '0');
  }
  return digits;
}
inline constexpr std::ptrdiff_t kExactDigits = 9;

// Records keep the low 16 bits of line numbers and number tokens.
constexpr std::uint16_t low_16_bits(std::int32_t value) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
}

// Such a byte would be read back as a keyword or a number token.
constexpr bool is_unstorable(std::uint8_t c) { return c == kNumberToken || is_keyword_code(c); }

// What a character stands for by itself: the code of a keyword of one character, kNotStored
// for a byte that cannot be stored, and any other character itself, lower-cased.
inline constexpr std::uint8_t kNotStored = kNumberToken;

constexpr std::array<std::uint8_t, 256> make_single_bytes() {
  std::array<std::uint8_t, 256> row{};
  for (std::size_t c = 0; c < row.size(); ++c) {
    const auto byte = static_cast<std::uint8_t>(c);
    row[c] = is_unstorable(byte) ? kNotStored
                                 : static_cast<std::uint8_t>(lower_case(static_cast<char>(byte)));
  }
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    const std::string_view text = kKeywords[i].text;
    if (text.size() == 1) row[static_cast<std::uint8_t>(text[0])] = kKeywords[i].code;
  }
  return row;
}
inline constexpr std::array<std::uint8_t, 256> kSingleBytes = make_single_bytes();

// The tokenizer stores most characters in runs, one table lookup each, by the character and
// the one after it: the table gives the character's body byte. A run stops where a longer
// keyword may begin, at a byte that cannot be stored, and at the last character of the text;
// there the table gives kRunStop, which never stands for a character in a run.
inline constexpr std::uint8_t kRunStop = kNotStored;

// Two neighbouring characters, loaded as one word with the first in the low byte.
std::uint16_t pair_at(const char* at) {
  std::uint16_t word = 0;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    word = static_cast<std::uint16_t>(word << 8 | word >> 8);
  }
  return word;
}

struct RunTable {
  std::array<std::uint8_t, 65536> bytes{};

  // The byte for the character at `at`, which has a next one.
  std::uint8_t at(const char* at) const { return bytes[pair_at(at)]; }
  static constexpr std::size_t index(std::uint8_t first, std::uint8_t second) {
    return first | std::size_t{second} << 8;
  }
};

// Built from the single bytes for all next characters, then the stops, in few enough steps for
// the compilers' limits on constant evaluation.
constexpr RunTable make_run_table() {
  RunTable table{};
  for (std::size_t i = 0; i < table.bytes.size(); ++i) table.bytes[i] = kSingleBytes[i % 256];
  // The last character of a line text: the line feed stands behind it.
  for (std::size_t c = 0; c < 256; ++c) {
    table.bytes[RunTable::index(static_cast<std::uint8_t>(c), '\n')] = kRunStop;
  }
  // A keyword's text is lower case; upper-case letters begin it as well.
  const auto both_cases = [](char c) {
    const auto lower = static_cast<std::uint8_t>(c);
    const bool letter = c >= 'a' && c <= 'z';
    return std::array<std::uint8_t, 2>{lower,
                                       letter ? static_cast<std::uint8_t>(c - 'a' + 'A') : lower};
  };
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    const std::string_view text = kKeywords[i].text;
    if (text.size() == 1) continue;
    for (const std::uint8_t first : both_cases(text[0])) {
      for (const std::uint8_t second : both_cases(text[1])) {
        table.bytes[RunTable::index(first, second)] = kRunStop;
      }
    }
  }
  return table;
}
inline constexpr RunTable kRunTable = make_run_table();

// No keyword's second character shares its low five bits with the line feed, so the last
// character of a text is in group 0 whatever it is, and a stop there never reads past the
// line feed.
static_assert([] {
  for (std::size_t c = 0; c < 256; ++c) {
    if (keyword_group(static_cast<std::uint8_t>(c), '\n') != 0) return false;
  }
  return true;
}());
// A run leaves the keyword state alone, which holds as long as no keyword of one character
// takes a line number.
static_assert(std::none_of(kLineNumberKeywords.begin(), kLineNumberKeywords.end(),
                           [](std::uint8_t code) { return keyword_text(code)->size() == 1; }));

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the buffer is left unset
struct Body {
  std::array<std::uint8_t, kBodyBufferSize> bytes;  // stored before it is read
  std::size_t size = 0;

  std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};

enum class Tokenized { kStored, kTooLong, kUnstorable };

// One body byte and the characters it stands for.
struct Step {
  std::uint8_t byte;  // kNotStored: the character cannot be stored
  std::size_t length;
};

// At a stop, whose two characters are in the keyword group `group`: keywords are found
// wherever they stand, inside names, strings and remarks alike. Where none begins at `at`, the
// character stands for itself.
Step step_at_stop(const char* at, const char* end, std::size_t group) {
  if (group != 0) {
    if (const KeywordEntry* keyword =
            match_longer_keyword(std::string_view(at, static_cast<std::size_t>(end - at)), group)) {
      return {keyword->code, keyword->text.size()};
    }
  }
  return {kSingleBytes[static_cast<std::uint8_t>(*at)], 1};
}

// A run: how many characters it stored, and the keyword group of the two characters where it
// stopped.
struct Run {
  std::size_t length;
  std::size_t group;
};

// Stores the characters of a run from `at` on, and no more than `max` when kBounded. A stop
// where the third character rules out every keyword of the pair's group is passed over, the
// character standing for itself.
template <bool kBounded>
Run store_run(const char* at, std::uint8_t* out, std::size_t max) {
  std::size_t n = 0;
  std::uint8_t byte = kRunTable.at(at);
  for (;;) {
    for (; byte != kRunStop; byte = kRunTable.at(at + ++n)) {
      if (kBounded && n == max) return {n, 0};
      out[n] = byte;
    }
    // The last character is in group 0; any other stop has a second character in the text
    // and a third behind it.
    const std::size_t group = keyword_group_of_word(pair_at(at + n));
    if (group == 0 || keyword_may_begin(group, at[n + 2])) return {n, group};
    // A byte that cannot be stored ends the run all the same: its low bits may be those of
    // a keyword's first letter.
    byte = kSingleBytes[static_cast<std::uint8_t>(at[n])];
    if (byte == kNotStored) return {n, group};
  }
}

// A digit after a keyword that takes a line number starts a token: no keyword begins with one.
static_assert(std::none_of(kKeywords.begin(), kKeywords.end(),
                           [](const KeywordEntry& row) { return is_digit(row.text[0]); }));

// Turns one line text, which a line feed follows, into body bytes: keyword codes, number
// tokens after the keywords that take a line number, and every other character as itself,
// lower-cased. The text and the body are walked with local pointers, which stay in registers
// while the bytes are stored.
Tokenized tokenize(std::string_view text, Body& body) {
  const char* at = text.data();
  const char* const end = at + text.size();
  std::uint8_t* const first = body.bytes.data();
  std::uint8_t* out = first;
  std::uint8_t* const too_long = first + kMaxBodySize + 1;
  const auto result = [&](Tokenized outcome) {
    body.size = static_cast<std::size_t>(out - first);
    return outcome;
  };
  bool number_follows = false;  // the last keyword takes a line number
  while (at != end) {
    if (number_follows && is_digit(*at)) {
      // The token takes everything up to the next blank, digit or not; with no blank after
      // it, it ends the body.
      const Digits digits = digits_at(at);
      const std::int32_t value = digits.end - at <= kExactDigits
                                     ? static_cast<std::int32_t>(digits.value)
                                     : decimal_at(at, end);
      *out++ = kNumberToken;
      put_u16le(low_16_bits(value), out);
      out += 2;
      at = digits.end;
      while (at != end && *at != ' ') ++at;
      if (out >= too_long) return result(Tokenized::kTooLong);
      continue;
    }
    std::uint8_t byte = kRunTable.at(at);
    std::size_t group = 0;
    if (!number_follows) {
      // A run stores one byte for each character and stops at the last one at the latest, so
      // it needs no bound while the body has room for all the characters left.
      const auto room = static_cast<std::size_t>(too_long - out);
      const Run run = static_cast<std::size_t>(end - at) <= room ? store_run<false>(at, out, room)
                                                                 : store_run<true>(at, out, room);
      at += run.length;
      out += run.length;
      if (out == too_long) return result(Tokenized::kTooLong);
      byte = kRunStop;
      group = run.group;
    } else if (byte == kRunStop) {
      group = keyword_group_of_word(pair_at(at));
    }
    const Step step = byte != kRunStop ? Step{byte, 1} : step_at_stop(at, end, group);
    if (step.byte == kNotStored) return result(Tokenized::kUnstorable);
    *out++ = step.byte;
    at += step.length;
    // The last keyword counts: a character by itself leaves the state as it is.
    if (is_keyword_code(step.byte)) number_follows = takes_line_number(step.byte);
    if (out == too_long) return result(Tokenized::kTooLong);
  }
  return result(Tokenized::kStored);
}

// A line of the listing: its number, and its text behind the first blank and the blanks that
// follow it, without the line feed. The text is empty when the line holds nothing to store.
struct ListingLine {
  std::uint16_t number = 0;
  std::string_view text;
};

// `line` ends with a line feed, which ends each scan.
ListingLine split_line(std::string_view line) {
  const char* const start = line.data();
  const char* const line_feed = start + line.size() - 1;
  // Most lines begin with their number and a blank right behind it: one pass reads both.
  const Digits digits = digits_at(start);
  const char* at = digits.end;
  auto number = static_cast<std::int32_t>(digits.value);
  if (at == start || at - start > kExactDigits || *at != ' ') {
    number = decimal_at(start, line_feed);
    for (at = start; *at != ' ' && at != line_feed; ++at) {
    }
  }
  while (*at == ' ') ++at;
  return {low_16_bits(number), {at, static_cast<std::size_t>(line_feed - at)}};
}

void write_image(std::span<const std::uint8_t> records) {
  static constexpr std::array<std::uint8_t, kImageSize> kZeros{};
  const std::uint8_t end_marker[] = {kEndMarker};
  g_header.magic = kMagic;
  g_header.version = kFormatVersion;
  // The covered bytes are the records and the end marker.
  g_header.checksum = static_cast<std::uint16_t>(checksum_of(records) + kEndMarker);
  g_header.length = static_cast<std::uint16_t>(records.size() + 1);
  if (g_autorun != 0) g_header.length |= kAutorunFlag;

  g_output->write(header_bytes(g_header));
  g_output->write(records);
  g_output->write(end_marker);
  g_output->write(std::span(kZeros).first(kImageSize - kHeaderSize - records.size() - 1));
}

}  // namespace

void encode_listing() {
  // The whole program is built here and written only at the end, so a refused listing
  // leaves the output empty.
  const std::unique_ptr<std::uint8_t[]> program(new (std::nothrow)
                                                    std::uint8_t[kProgramBufferSize]);
  if (!program) {
    fail_text(format_text(kNoBuffer, static_cast<int>(kProgramBufferSize)));
    return;
  }
  std::size_t prog_len = 0;

  std::string spill;      // a line is read whole, however long
  std::string last_line;  // the last line, when no line feed ends it
  Body body;
  while (std::optional<std::string_view> read = g_input->read_line(spill)) {
    std::string_view line = *read;
    if (line.back() != '\n') {
      last_line.assign(line).push_back('\n');
      line = last_line;
    }
    const ListingLine listing_line = split_line(line);
    if (listing_line.text.empty()) continue;

    switch (tokenize(listing_line.text, body)) {
      case Tokenized::kStored:
        break;
      case Tokenized::kTooLong:
        fail(format_text(kLineTooLong, listing_line.number));
        return;
      case Tokenized::kUnstorable:
        fail(format_text(kUnstorableByte, listing_line.number));
        return;
    }
    if (prog_len + body.size > kProgramLimit) {
      fail(kProgramTooLong);
      return;
    }

    const LineRecord record{static_cast<std::uint8_t>(body.size + kRecordOverhead),
                            listing_line.number, body.view()};
    prog_len += put_record(record, program.get() + prog_len);
  }

  write_image(std::span(program.get(), prog_len));
  succeed_text(format_text(kEncodingSucceeded, static_cast<unsigned>(prog_len + 1)));
}
