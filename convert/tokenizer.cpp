// The tokenizer: a line of a listing to its number and the body of its record.
//
// How a keyword is found. The searched texts of two characters or more are grouped by their
// first two characters ("re": read, return, restore, rem, ...). A pair of characters has a
// number made of the low five bits of each, which are alike for a letter in either case, and
// a table by that number gives the pair's group. A group of several texts has 32 buckets, one
// for each low five bits of the third character; a text of two characters stands in all of
// them. The texts of a bucket are packed eight characters to a 64-bit word, with a mask and a
// case fold, and compared with the listing one word each, in row order, so that the first row
// of the table that matches wins. A text of one character ("(", "+", "<" ...) needs no lookup:
// a table by character gives its code.
//
// Most characters begin no keyword. They are stored in runs, one load each from a table keyed
// by the character and the one after it, which gives the character's body byte. The run stops
// where a keyword of two characters or more may begin (the pair begins one), at a byte that
// cannot be stored, and at the last character of the text. At a stop whose third character
// rules out every text of the group the run goes on; at any other the keyword is looked up.
#include "convert/tokenizer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "image/keywords.h"

namespace {

// --- The keyword index -----------------------------------------------------------------------

// Up to eight characters of `text`, the first in the lowest byte; zeros past its end.
constexpr std::uint64_t pack_text(std::string_view text) {
  std::uint64_t packed = 0;
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little &&
      text.size() >= sizeof packed) {
    std::memcpy(&packed, text.data(), sizeof packed);
    return packed;
  }
  for (std::size_t i = 0; i < text.size() && i < sizeof packed; ++i) {
    packed |= std::uint64_t{static_cast<std::uint8_t>(text[i])} << (8 * i);
  }
  return packed;
}

// A searched row, its text packed so that up to eight characters compare at once.
struct KeywordCandidate {
  std::uint64_t text = 0;
  std::uint64_t mask = 0;  // a byte of ones for each character of the text
  // Bit 5 of each letter's byte: set in the packed listing text, it turns A to Z into a to z
  // and leaves a to z as they are, so that the letters compare in either case.
  std::uint64_t fold = 0;
  const KeywordEntry* entry = nullptr;
};

constexpr KeywordCandidate make_candidate(std::size_t row) {
  const std::string_view text = kKeywords[row].text;
  KeywordCandidate candidate{pack_text(text), 0, 0, &kKeywords[row]};
  for (std::size_t i = 0; i < text.size(); ++i) {
    candidate.mask |= std::uint64_t{0xFF} << (8 * i);
    if (text[i] >= 'a' && text[i] <= 'z') candidate.fold |= std::uint64_t{'a' - 'A'} << (8 * i);
  }
  return candidate;
}

// Other characters share the pair numbers of letters, which costs only a comparison: the
// candidates are compared in full. The first character's bits are the low ones, so that the
// number is a mask away from the two characters loaded as a little-endian word.
inline constexpr std::uint16_t kPairMask = 0x1F1F;
inline constexpr std::size_t kPairNumbers = std::size_t{kPairMask} + 1;
constexpr std::size_t pair_number(std::uint8_t first, std::uint8_t second) {
  return (first | std::size_t{second} << 8) & kPairMask;
}
constexpr std::size_t pair_number_of(std::string_view text) {
  return pair_number(static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]));
}

inline constexpr std::size_t kThirdKeys = 32;  // the low five bits of a third character
constexpr std::size_t third_key(std::string_view text) {
  return text.size() > 2 ? static_cast<std::uint8_t>(text[2]) % kThirdKeys : 0;
}

struct KeywordGroup {
  std::uint16_t first_bucket = 0;
  std::uint8_t third_mask = 0;  // 0 for a group of one text, which has one bucket; else 31
  // Bit t: a text of the group has a third character whose low five bits are t; every bit for
  // a text of two characters.
  std::uint32_t thirds = 0;
};

constexpr bool is_longer(std::size_t row) { return kKeywords[row].text.size() > 1; }

constexpr bool same_pair(std::size_t a, std::size_t b) {
  return is_longer(a) && is_longer(b) &&
         pair_number_of(kKeywords[a].text) == pair_number_of(kKeywords[b].text);
}

// The number of longer texts that begin with the same two characters as the text of `row`.
constexpr std::size_t group_size(std::size_t row) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) size += same_pair(i, row) ? 1 : 0;
  return size;
}

// The first longer row with the two characters that begin the text of `row`.
constexpr bool opens_group(std::size_t row) {
  if (!is_longer(row)) return false;
  for (std::size_t i = 0; i < row; ++i) {
    if (same_pair(i, row)) return false;
  }
  return true;
}

constexpr std::size_t buckets_of_group(std::size_t row) {
  return group_size(row) == 1 ? 1 : kThirdKeys;
}

// How many buckets hold the text of a longer `row`: all of its group's when the text ends
// after its two characters, else the one of its third character.
constexpr std::size_t buckets_holding(std::size_t row) {
  return kKeywords[row].text.size() == 2 ? buckets_of_group(row) : 1;
}

constexpr std::size_t count_groups() {  // group 0 stands for no text
  std::size_t groups = 1;
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) groups += opens_group(i) ? 1 : 0;
  return groups;
}

constexpr std::size_t count_buckets() {  // group 0 has one, empty
  std::size_t buckets = 1;
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    if (opens_group(i)) buckets += buckets_of_group(i);
  }
  return buckets;
}

constexpr std::size_t count_candidates() {
  std::size_t candidates = 0;
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    if (is_longer(i)) candidates += buckets_holding(i);
  }
  return candidates;
}

inline constexpr std::size_t kGroups = count_groups();
inline constexpr std::size_t kBuckets = count_buckets();
inline constexpr std::size_t kCandidates = count_candidates();
static_assert(kGroups <= 256 && kCandidates <= 255, "group and bucket numbers are bytes");

struct KeywordIndex {
  std::array<std::uint8_t, kPairNumbers> group_by_pair{};  // 0: no text begins with the pair
  std::array<KeywordGroup, kGroups> groups{};
  std::array<std::uint8_t, kBuckets + 1> begin{};  // bucket b: [begin[b], begin[b + 1])
  std::array<KeywordCandidate, kCandidates> candidates{};

  constexpr const KeywordGroup& group_of(std::string_view text) const {
    return groups[group_by_pair[pair_number_of(text)]];
  }
  // The first bucket that holds the text of a longer row; buckets_holding() say how many.
  constexpr std::size_t first_bucket_of(std::size_t row) const {
    const std::string_view text = kKeywords[row].text;
    const KeywordGroup& group = group_of(text);
    return group.first_bucket + (text.size() == 2 ? 0 : third_key(text) & group.third_mask);
  }
};

// The groups are numbered in row order; the rows are counted by bucket, the counts summed into
// the starts, and the rows placed in row order.
constexpr KeywordIndex make_keyword_index() {
  KeywordIndex index{};
  std::size_t group = 1;
  std::size_t bucket = 1;
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    if (!opens_group(i)) continue;
    const std::size_t buckets = buckets_of_group(i);
    index.group_by_pair[pair_number_of(kKeywords[i].text)] = static_cast<std::uint8_t>(group);
    index.groups[group++] = {static_cast<std::uint16_t>(bucket),
                             static_cast<std::uint8_t>(buckets - 1)};
    bucket += buckets;
  }
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    if (!is_longer(i)) continue;
    const std::string_view text = kKeywords[i].text;
    const std::size_t first = index.first_bucket_of(i);
    for (std::size_t b = first; b < first + buckets_holding(i); ++b) ++index.begin[b + 1];
    index.groups[index.group_by_pair[pair_number_of(text)]].thirds |=
        text.size() == 2 ? ~std::uint32_t{0} : std::uint32_t{1} << third_key(text);
  }
  for (std::size_t b = 0; b < kBuckets; ++b) index.begin[b + 1] += index.begin[b];
  std::array<std::uint8_t, kBuckets> next{};
  for (std::size_t b = 0; b < kBuckets; ++b) next[b] = index.begin[b];
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    if (!is_longer(i)) continue;
    const std::size_t first = index.first_bucket_of(i);
    for (std::size_t b = first; b < first + buckets_holding(i); ++b) {
      index.candidates[next[b]++] = make_candidate(i);
    }
  }
  return index;
}

// Texts with different first characters have different pair numbers, so that a group holds
// only texts that begin alike.
constexpr bool pairs_are_distinct() {
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    for (std::size_t j = 0; j < kKeywordSearchCount; ++j) {
      if (same_pair(i, j) && kKeywords[i].text.substr(0, 2) != kKeywords[j].text.substr(0, 2)) {
        return false;
      }
    }
  }
  return true;
}
static_assert(pairs_are_distinct());
static_assert(std::all_of(kKeywords.begin(), kKeywords.begin() + kKeywordSearchCount,
                          [](const KeywordEntry& row) { return row.text.size() <= 8; }),
              "a text is compared as one 64-bit word");

inline constexpr KeywordIndex kKeywordIndex = make_keyword_index();

// The group of the two characters loaded as a little-endian word, the first in the low byte;
// 0 when no text of two characters or more begins with them. A group may also be given for a
// pair that no text begins with, which only costs a comparison.
constexpr std::size_t keyword_group_of_pair(std::uint16_t pair) {
  return kKeywordIndex.group_by_pair[pair & kPairMask];
}

// False when no text of the group (not 0) has a third character with the low five bits of
// `third`: then no keyword of two characters or more begins with the pair and this character.
constexpr bool keyword_may_begin(std::size_t group, char third) {
  const std::uint32_t thirds = kKeywordIndex.groups[group].thirds;
  return (thirds >> (static_cast<std::uint8_t>(third) % kThirdKeys) & 1U) != 0;
}

// The first searched row of two characters or more whose text begins `text`, read with A to Z
// as a to z; or nullptr. `group` is the keyword group of the first two characters.
[[gnu::always_inline]] inline const KeywordEntry* match_longer_keyword(std::string_view text,
                                                                       std::size_t group) {
  if (text.size() < 2) return nullptr;
  // A text shorter than a keyword is padded with zeros, which no keyword holds.
  const std::uint64_t packed = pack_text(text);
  const KeywordGroup& bucket_group = kKeywordIndex.groups[group];
  const std::size_t bucket = bucket_group.first_bucket + (packed >> 16 & bucket_group.third_mask);
  for (std::size_t k = kKeywordIndex.begin[bucket]; k < kKeywordIndex.begin[bucket + 1]; ++k) {
    const KeywordCandidate& candidate = kKeywordIndex.candidates[k];
    if (((packed | candidate.fold) & candidate.mask) == candidate.text) return candidate.entry;
  }
  return nullptr;
}

// --- Characters and runs ---------------------------------------------------------------------

constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
// A listing may spell keywords in either case: A to Z are read as a to z.
constexpr char lower_case(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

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

// Marks a character that cannot be stored, in the table of single bytes; in the run table it
// also marks a stop. It is the number token, which stands for no character and never ends a run
// as a character's byte.
inline constexpr std::uint8_t kStop = kNumberToken;

// What a character stands for by itself: the code of a keyword of one character, kStop for a
// byte that cannot be stored, and any other character itself, lower-cased.
constexpr std::array<std::uint8_t, 256> make_single_bytes() {
  std::array<std::uint8_t, 256> row{};
  for (std::size_t c = 0; c < row.size(); ++c) {
    const auto byte = static_cast<std::uint8_t>(c);
    row[c] = is_unstorable(byte) ? kStop
                                 : static_cast<std::uint8_t>(lower_case(static_cast<char>(byte)));
  }
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    const std::string_view text = kKeywords[i].text;
    if (text.size() == 1) row[static_cast<std::uint8_t>(text[0])] = kKeywords[i].code;
  }
  return row;
}
inline constexpr std::array<std::uint8_t, 256> kSingleBytes = make_single_bytes();

// Two neighbouring characters, loaded as one word with the first in the low byte.
std::uint16_t pair_at(const char* at) {
  std::uint16_t pair = 0;
  std::memcpy(&pair, at, sizeof pair);
  if constexpr (std::endian::native == std::endian::big) {
    pair = static_cast<std::uint16_t>(pair << 8 | pair >> 8);
  }
  return pair;
}

// The byte of each character in a run, by the character and the one after it; kStop where the
// run stops.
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
    table.bytes[RunTable::index(static_cast<std::uint8_t>(c), '\n')] = kStop;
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
        table.bytes[RunTable::index(first, second)] = kStop;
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
    if (keyword_group_of_pair(static_cast<std::uint16_t>(c | '\n' << 8)) != 0) return false;
  }
  return true;
}());
// A run leaves the keyword state alone, which holds as long as no keyword of one character
// takes a line number.
static_assert(std::none_of(kLineNumberKeywords.begin(), kLineNumberKeywords.end(),
                           [](std::uint8_t code) { return keyword_text(code)->size() == 1; }));
// A digit after a keyword that takes a line number starts a token: no keyword begins with one.
static_assert(std::none_of(kKeywords.begin(), kKeywords.end(),
                           [](const KeywordEntry& row) { return is_digit(row.text[0]); }));

// One body byte and the characters it stands for.
struct Step {
  std::uint8_t byte;  // kStop: the character cannot be stored
  std::size_t length;
};

// At a stop, whose two characters are in the keyword group `group`: keywords are found
// wherever they stand, inside names, strings and remarks alike. Where none begins at `at`, the
// character stands for itself.
[[gnu::always_inline]] inline Step step_at_stop(const char* at, const char* end,
                                                std::size_t group) {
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
[[gnu::always_inline]] inline Run store_run(const char* at, std::uint8_t* out, std::size_t max) {
  std::size_t n = 0;
  std::uint8_t byte = kRunTable.at(at);
  for (;;) {
    for (; byte != kStop; byte = kRunTable.at(at + ++n)) {
      if (kBounded && n == max) return {n, 0};
      out[n] = byte;
    }
    // The last character is in group 0; any other stop has a second character in the text
    // and a third behind it.
    const std::size_t group = keyword_group_of_pair(pair_at(at + n));
    if (group == 0 || keyword_may_begin(group, at[n + 2])) return {n, group};
    // A byte that cannot be stored ends the run all the same: its low bits may be those of
    // a keyword's first letter.
    byte = kSingleBytes[static_cast<std::uint8_t>(at[n])];
    if (byte == kStop) return {n, group};
  }
}

// The text and the body are walked with local pointers, which stay in registers while the
// bytes are stored. Inline wherever it is called: a call per line costs more than a short line's
// tokenizing.
[[gnu::always_inline]] inline Tokenized tokenize_text(std::string_view text, Body& body) {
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
      byte = kStop;
      group = run.group;
    } else if (byte == kStop) {
      group = keyword_group_of_pair(pair_at(at));
    }
    const Step step = byte != kStop ? Step{byte, 1} : step_at_stop(at, end, group);
    if (step.byte == kStop) return result(Tokenized::kUnstorable);
    *out++ = step.byte;
    at += step.length;
    // The last keyword counts: a character by itself leaves the state as it is.
    if (is_keyword_code(step.byte)) number_follows = takes_line_number(step.byte);
    if (out == too_long) return result(Tokenized::kTooLong);
  }
  return result(Tokenized::kStored);
}

[[gnu::always_inline]] inline ListingLine split_text(std::string_view line) {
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

}  // namespace

Tokenized tokenize(std::string_view text, Body& body) { return tokenize_text(text, body); }

ListingLine split_line(std::string_view line) { return split_text(line); }

TokenizedLine tokenize_line(std::string_view line, Body& body) {
  const ListingLine split = split_text(line);
  if (split.text.empty()) return {split, Tokenized::kStored};
  return {split, tokenize_text(split.text, body)};
}

// --- A line in pieces ------------------------------------------------------------------------

namespace {

// The characters a step may look at: the longest searched text. A step begins only where that
// many characters of the text are known, or the text has ended.
constexpr std::size_t longest_text() {
  std::size_t longest = 0;
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    longest = std::max(longest, kKeywords[i].text.size());
  }
  return longest;
}
inline constexpr std::size_t kLookahead = longest_text();

// The characters that begin a searched text of two characters or more, in either case: only a
// step at one of them needs to look ahead.
constexpr std::array<bool, 256> make_begins_longer() {
  std::array<bool, 256> begins{};
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    const std::string_view text = kKeywords[i].text;
    if (text.size() < 2) continue;
    begins[static_cast<std::uint8_t>(text[0])] = true;
    begins[static_cast<std::uint8_t>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 'a' + 'A'
                                                                      : text[0])] = true;
  }
  return begins;
}
inline constexpr std::array<bool, 256> kBeginsLonger = make_begins_longer();

// One body byte from the text at `at`, which a line feed follows in memory at `end` (the end of
// the text, or of what is known of it, which is then at least kLookahead characters where a
// keyword may begin): as the runs and stops of tokenize() give it, one character or keyword at
// a time. A character that begins no longer keyword stands for itself whatever follows it.
Step step_at(const char* at, const char* end) {
  const std::uint8_t byte = kRunTable.at(at);
  if (byte != kStop) return {byte, 1};
  return step_at_stop(at, end, keyword_group_of_pair(pair_at(at)));
}

constexpr std::int64_t kNumberMax = std::numeric_limits<std::int32_t>::max();

// The first character from `at` on that is not a blank, eight at a time: a line may hold
// any number of them.
const char* skip_blanks(const char* at, const char* const end) {
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020;
  for (std::uint64_t word = 0; end - at >= 8; at += 8) {
    std::memcpy(&word, at, sizeof word);
    if (word != kEightBlanks) break;
  }
  while (at != end && *at == ' ') ++at;
  return at;
}

}  // namespace

std::uint16_t PiecewiseLine::number() const {
  return low_16_bits(static_cast<std::int32_t>(negative_ ? -number_value_ : number_value_));
}

// As decimal_at() reads the start of the line; a value that reaches its limit stays there, so
// the number is known from then on.
void PiecewiseLine::read_number(std::string_view piece) {
  const char* at = piece.data();
  const char* const end = at + piece.size();
  if (number_state_ == NumberState::kSpace) {
    while ((at = skip_blanks(at, end)) != end && is_space(*at)) ++at;
    if (at == end) return;
    number_state_ = NumberState::kDigits;
    if (*at == '+' || *at == '-') negative_ = *at++ == '-';
  }
  const std::int64_t limit = negative_ ? kNumberMax + 1 : kNumberMax;
  for (; at != end; ++at) {
    if (!is_digit(*at)) {
      number_state_ = NumberState::kDone;
      return;
    }
    number_value_ = std::min(limit, number_value_ * 10 + (*at - '0'));
    if (number_value_ == limit) {
      number_state_ = NumberState::kDone;
      return;
    }
  }
}

void PiecewiseLine::add(std::string_view piece) {
  if (number_state_ != NumberState::kDone) read_number(piece);
  const char* at = piece.data();
  const char* const end = at + piece.size();
  while (at != end && !refused()) {
    switch (phase_) {
      case Phase::kBeforeBlank: {
        const void* blank = std::memchr(at, ' ', static_cast<std::size_t>(end - at));
        if (blank == nullptr) return;
        at = static_cast<const char*>(blank) + 1;
        phase_ = Phase::kBlanks;
        break;
      }
      case Phase::kBlanks:
        at = skip_blanks(at, end);
        if (at != end) phase_ = Phase::kText;
        break;
      case Phase::kText:
        at = add_text(at, end);
        break;
      case Phase::kTokenDigits:
        for (; at != end && is_digit(*at); ++at) {
          token_value_ = std::min(kNumberMax, token_value_ * 10 + (*at - '0'));
        }
        if (at != end) {
          finish_token();
          phase_ = Phase::kTokenTail;
        }
        break;
      case Phase::kTokenTail: {
        // The token takes everything up to the next blank; the blank is text again.
        const void* blank = std::memchr(at, ' ', static_cast<std::size_t>(end - at));
        if (blank == nullptr) return;
        at = static_cast<const char*>(blank);
        phase_ = Phase::kText;
        break;
      }
    }
  }
}

void PiecewiseLine::end() {
  number_state_ = NumberState::kDone;
  ended_ = true;
  if (refused()) return;
  if (phase_ == Phase::kText) {
    tokenize_window(true);
  } else if (phase_ == Phase::kTokenDigits) {
    finish_token();
  }
}

const char* PiecewiseLine::add_text(const char* at, const char* end) {
  const std::size_t n = std::min(static_cast<std::size_t>(end - at), kWindowSize - window_size_);
  std::memcpy(window_.data() + window_size_, at, n);
  window_size_ += n;
  tokenize_window(false);
  return at + n;
}

void PiecewiseLine::finish_token() {
  put_u16le(low_16_bits(static_cast<std::int32_t>(token_value_)), &body_.bytes[token_at_ + 1]);
}

// Tokenizes the window as far as its characters are known: a step that may begin a keyword
// waits for kLookahead characters, or the end of the line, and it and the characters behind it
// stay for the next piece. The body is checked before each byte is stored, so it never
// overruns.
void PiecewiseLine::tokenize_window(bool line_ended) {
  char* const first = window_.data();
  const char* const end = first + window_size_;
  window_[window_size_] = '\n';  // the window has room for it behind its characters
  const char* at = first;
  std::size_t size = body_.size;
  const auto refuse = [&](Tokenized outcome) {
    body_.size = size;
    outcome_ = outcome;
    window_size_ = 0;
  };
  while (at != end) {
    if (!line_ended && static_cast<std::size_t>(end - at) < kLookahead &&
        kBeginsLonger[static_cast<std::uint8_t>(*at)]) {
      break;
    }
    if (number_follows_ && is_digit(*at)) {
      // A number token: three bytes, its value filled in once its digits have ended.
      if (size + 3 > kMaxBodySize) return refuse(Tokenized::kTooLong);
      token_at_ = size;
      body_.bytes[size] = kNumberToken;
      size += 3;
      token_value_ = 0;
      for (; at != end && is_digit(*at); ++at) {
        token_value_ = std::min(kNumberMax, token_value_ * 10 + (*at - '0'));
      }
      body_.size = size;
      if (at == end && !line_ended) {
        phase_ = Phase::kTokenDigits;
        window_size_ = 0;
        return;
      }
      finish_token();
      const void* blank = std::memchr(at, ' ', static_cast<std::size_t>(end - at));
      if (blank == nullptr) {
        phase_ = Phase::kTokenTail;  // also where the line has ended: nothing follows
        window_size_ = 0;
        return;
      }
      at = static_cast<const char*>(blank);
      continue;
    }
    const Step step = step_at(at, end);
    if (step.byte == kStop) return refuse(Tokenized::kUnstorable);
    if (size == kMaxBodySize) return refuse(Tokenized::kTooLong);
    body_.bytes[size++] = step.byte;
    at += step.length;
    if (is_keyword_code(step.byte)) number_follows_ = takes_line_number(step.byte);
  }
  body_.size = size;
  window_size_ = static_cast<std::size_t>(end - at);
  std::memmove(first, at, window_size_);
}
