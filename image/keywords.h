// The keyword table that both conversions share, and the two lookups built from it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

struct KeywordEntry {
  std::string_view text;  // lower case, as a listing spells it
  std::uint8_t code;      // the body byte that stands for it
};

// Rows are tried in order and the first text found wins, so a text that begins another
// (">" in ">=", "<" in "<=" and "<>", "=" in "=>" and "=<") stands after it.
inline constexpr std::array<KeywordEntry, 68> kKeywords{{
    {"let", 0x80},
    {"next", 0x81},
    {"if", 0x82},
    {"goto", 0x83},
    {"gosub", 0x84},
    {"return", 0x85},
    {"read", 0x86},
    {"data", 0x87},
    {"for", 0x88},
    {"print", 0x89},
    {"input", 0x8A},
    {"dim", 0x8B},
    {"stop", 0x8C},
    {"end", 0x8D},
    {"restore", 0x8E},
    {"rem", 0x8F},
    {"clear", 0x90},
    {"run", 0x91},
    {"list", 0x92},
    {"new", 0x93},
    {"reboot", 0x94},
    {"cls", 0x95},
    {"renum", 0x96},
    {"locate", 0x97},
    {"load", 0x98},
    {"save", 0x99},
    {"free", 0x9A},
    {"poke", 0x9B},
    {"delay", 0x9C},
    {"screen", 0x9D},
    {"color", 0x9E},
    {"point", 0x9F},
    {"line", 0xA0},
    {"auto", 0xA1},
    {"sound", 0xA2},
    {"servo", 0xA3},
    {"link", 0xA4},
    {"regbc", 0xA5},
    {"regde", 0xA6},
    {"memtop", 0xA7},
    {"step", 0xB0},
    {"to", 0xB1},
    {"then", 0xB2},
    {"tab", 0xB3},
    {"(", 0xE0},
    {"*", 0xE2},
    {"+", 0xE3},
    {"-", 0xE5},
    {"/", 0xE7},
    {">=", 0xEF},
    {"<=", 0xF0},
    {"<>", 0xF1},
    {"=>", 0xEA},
    {"=<", 0xEB},
    {"<", 0xF4},
    {"=", 0xF5},
    {">", 0xF6},
    {"abs", 0xC1},
    {"int", 0xC6},
    {"usr", 0xCD},
    {"rnd", 0xCE},
    {"sgn", 0xD2},
    {"sin", 0xD3},
    {"sqr", 0xC4},
    {"tan", 0xD7},
    // Held, but searched by neither conversion: these words are stored letter by letter,
    // and the bytes 0xD8 to 0xDA are listed as they stand.
    {"cos", 0xD8},
    {"peek", 0xD9},
    {"keypad", 0xDA},
}};

/// Both conversions search only the rows before this one.
inline constexpr std::size_t kKeywordSearchCount = 65;

/// Keywords after which digits are stored as a number token: a line number to go to.
inline constexpr std::array<std::uint8_t, 4> kLineNumberKeywords{0x83, 0x84, 0x8E, 0xB2};

/// A listing may spell keywords in either case: A to Z are read as a to z. A table, so that
/// a character costs one load.
inline constexpr std::array<char, 256> kLowerCase = [] {
  std::array<char, 256> lower{};
  for (std::size_t c = 0; c < lower.size(); ++c) {
    const bool upper = c >= 'A' && c <= 'Z';
    lower[c] = static_cast<char>(upper ? c - 'A' + 'a' : c);
  }
  return lower;
}();
constexpr char lower_case(char c) { return kLowerCase[static_cast<std::uint8_t>(c)]; }

namespace keywords_detail {

constexpr bool codes_are_unique() {
  for (std::size_t i = 0; i < kKeywords.size(); ++i) {
    for (std::size_t j = i + 1; j < kKeywords.size(); ++j) {
      if (kKeywords[i].code == kKeywords[j].code) return false;
    }
  }
  return true;
}

// A searched text that begins a later searched text would hide it.
constexpr bool longer_texts_first() {
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    for (std::size_t j = i + 1; j < kKeywordSearchCount; ++j) {
      if (kKeywords[j].text.starts_with(kKeywords[i].text)) return false;
    }
  }
  return true;
}

constexpr bool codes_are_high() {
  for (const auto& row : kKeywords) {
    if (row.code < 0x80 || row.text.empty()) return false;
  }
  return true;
}

// Code to searched row, or kNoRow; a lookup table of 256 entries derived from kKeywords.
inline constexpr std::uint8_t kNoRow = 0xFF;
constexpr std::array<std::uint8_t, 256> make_row_by_code() {
  std::array<std::uint8_t, 256> rows{};
  rows.fill(kNoRow);
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    rows[kKeywords[i].code] = static_cast<std::uint8_t>(i);
  }
  return rows;
}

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

// A pair of characters by the low five bits of each, which are the same for a letter in either
// case. Other characters share the numbers of letters, which costs only a comparison: the
// candidates are compared in full. The first character's bits are the low ones, so that the
// number is a mask away from the two characters loaded as a little-endian word.
inline constexpr std::uint16_t kPairMask = 0x1F1F;
constexpr std::size_t pair_number(std::uint8_t first, std::uint8_t second) {
  return (first | std::size_t{second} << 8) & kPairMask;
}
inline constexpr std::size_t kPairNumbers = std::size_t{kPairMask} + 1;

constexpr std::size_t pair_number_of(std::string_view text) {
  return pair_number(static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]));
}

constexpr std::size_t third_key(std::string_view text) {
  return text.size() > 2 ? static_cast<std::uint8_t>(text[2]) & 31U : 0;
}

// The texts of two characters or more that begin with the same two characters form a group.
// A group of one text has one bucket; a larger group has 32, one for each low five bits of
// the third character, so that a lookup compares one text or two.
struct KeywordGroup {
  std::uint16_t first_bucket = 0;
  std::uint8_t third_mask = 0;  // 0 or 31
  // Bit t: a text of the group has a third character whose low five bits are t; every bit for
  // a text of two characters.
  std::uint32_t thirds = 0;
};

constexpr bool is_longer(std::size_t row) { return kKeywords[row].text.size() > 1; }

// The number of longer texts that begin with the same two characters as the text of `row`.
constexpr std::size_t group_size(std::size_t row) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    if (is_longer(i) && pair_number_of(kKeywords[i].text) == pair_number_of(kKeywords[row].text)) {
      ++size;
    }
  }
  return size;
}

// The first longer row with the two characters that begin the text of `row`.
constexpr bool opens_group(std::size_t row) {
  if (!is_longer(row)) return false;
  for (std::size_t i = 0; i < row; ++i) {
    if (is_longer(i) && pair_number_of(kKeywords[i].text) == pair_number_of(kKeywords[row].text)) {
      return false;
    }
  }
  return true;
}

constexpr std::size_t count_groups() {  // group 0 stands for no text
  std::size_t groups = 1;
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) groups += opens_group(i) ? 1 : 0;
  return groups;
}

constexpr std::size_t count_buckets() {  // group 0 has one, empty
  std::size_t buckets = 1;
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    if (opens_group(i)) buckets += group_size(i) == 1 ? 1 : 32;
  }
  return buckets;
}

inline constexpr std::size_t kGroups = count_groups();
inline constexpr std::size_t kBuckets = count_buckets();

// The searched texts of two characters or more by group and bucket, in row order within a
// bucket; and the texts of one character by that character.
struct KeywordIndex {
  std::array<std::uint8_t, kPairNumbers> group_by_pair{};  // 0: no text begins with the pair
  std::array<KeywordGroup, kGroups> groups{};
  std::array<std::uint8_t, kBuckets + 1> begin{};  // bucket b: [begin[b], begin[b + 1])
  std::array<KeywordCandidate, kKeywordSearchCount> candidates{};
  std::array<std::uint8_t, 256> one_char_row{};  // kNoRow, or the row whose text is c alone

  constexpr std::size_t bucket_of(std::string_view text) const {
    const KeywordGroup& group = groups[group_by_pair[pair_number_of(text)]];
    return group.first_bucket + (third_key(text) & group.third_mask);
  }
};

// The groups are numbered in row order; the rows are counted by bucket, the counts summed into
// the starts, and the rows placed in row order.
constexpr KeywordIndex make_keyword_index() {
  KeywordIndex index{};
  index.one_char_row.fill(kNoRow);
  std::size_t group = 1;
  std::size_t bucket = 1;
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    const std::string_view text = kKeywords[i].text;
    if (text.size() == 1) {
      index.one_char_row[static_cast<std::uint8_t>(text[0])] = static_cast<std::uint8_t>(i);
    } else if (opens_group(i)) {
      const bool split = group_size(i) > 1;
      index.group_by_pair[pair_number_of(text)] = static_cast<std::uint8_t>(group);
      index.groups[group++] = {static_cast<std::uint16_t>(bucket),
                               static_cast<std::uint8_t>(split ? 31 : 0)};
      bucket += split ? 32 : 1;
    }
  }
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    const std::string_view text = kKeywords[i].text;
    if (!is_longer(i)) continue;
    ++index.begin[index.bucket_of(text) + 1];
    index.groups[index.group_by_pair[pair_number_of(text)]].thirds |=
        text.size() == 2 ? ~std::uint32_t{0} : std::uint32_t{1} << third_key(text);
  }
  for (std::size_t b = 0; b < kBuckets; ++b) index.begin[b + 1] += index.begin[b];
  std::array<std::uint8_t, kBuckets> next{};
  for (std::size_t b = 0; b < kBuckets; ++b) next[b] = index.begin[b];
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    if (is_longer(i))
      index.candidates[next[index.bucket_of(kKeywords[i].text)]++] = make_candidate(i);
  }
  return index;
}

// Texts with different first characters have different pair numbers, so that a group holds
// only texts that begin alike.
constexpr bool pairs_are_distinct() {
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    for (std::size_t j = 0; j < kKeywordSearchCount; ++j) {
      const std::string_view a = kKeywords[i].text;
      const std::string_view b = kKeywords[j].text;
      if (is_longer(i) && is_longer(j) && pair_number_of(a) == pair_number_of(b) &&
          a.substr(0, 2) != b.substr(0, 2)) {
        return false;
      }
    }
  }
  return true;
}

constexpr bool texts_are_short() {
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    if (kKeywords[i].text.size() > sizeof(std::uint64_t)) return false;
  }
  return true;
}

inline constexpr auto kRowByCode = make_row_by_code();
inline constexpr auto kTakesLineNumber = [] {
  std::array<bool, 256> takes{};
  for (const std::uint8_t code : kLineNumberKeywords) takes[code] = true;
  return takes;
}();
inline constexpr auto kKeywordIndex = make_keyword_index();

}  // namespace keywords_detail

static_assert(keywords_detail::codes_are_unique());
static_assert(keywords_detail::longer_texts_first());
static_assert(keywords_detail::codes_are_high());
static_assert(keywords_detail::texts_are_short());
static_assert(keywords_detail::pairs_are_distinct());

/// The text of the searched row with this code, or nothing when the byte stands for itself.
constexpr std::optional<std::string_view> keyword_text(std::uint8_t code) {
  const std::uint8_t row = keywords_detail::kRowByCode[code];
  if (row == keywords_detail::kNoRow) return std::nullopt;
  return kKeywords[row].text;
}

/// The group of the searched texts of two characters or more that begin with these two
/// characters, read with A to Z as a to z; 0 when none does. A group may also be given for a
/// pair that no text begins with, which only costs a comparison.
constexpr std::size_t keyword_group(std::uint8_t first, std::uint8_t second) {
  return keywords_detail::kKeywordIndex.group_by_pair[keywords_detail::pair_number(first, second)];
}

/// keyword_group() for two characters loaded as a little-endian word: the first in the low byte.
constexpr std::size_t keyword_group_of_word(std::uint16_t word) {
  return keywords_detail::kKeywordIndex.group_by_pair[word & keywords_detail::kPairMask];
}

/// False when no searched text in the group (not 0) has a third character with the low five
/// bits of `third`: then no keyword of two characters or more begins with the two characters
/// and this one.
constexpr bool keyword_may_begin(std::size_t group, char third) {
  const std::uint32_t thirds = keywords_detail::kKeywordIndex.groups[group].thirds;
  return (thirds >> (static_cast<std::uint8_t>(third) & 31U) & 1U) != 0;
}

/// The first searched row of two characters or more whose text begins `text`, read with A to Z
/// as a to z; or nullptr. `group` is the keyword group of the first two characters.
constexpr const KeywordEntry* match_longer_keyword(std::string_view text, std::size_t group) {
  if (text.size() < 2) return nullptr;
  const auto& index = keywords_detail::kKeywordIndex;
  // A text shorter than a keyword is padded with zeros, which no keyword holds.
  const std::uint64_t packed = keywords_detail::pack_text(text);
  const keywords_detail::KeywordGroup& bucket_group = index.groups[group];
  const std::size_t bucket = bucket_group.first_bucket + (packed >> 16 & bucket_group.third_mask);
  for (std::size_t k = index.begin[bucket]; k < index.begin[bucket + 1]; ++k) {
    const keywords_detail::KeywordCandidate& candidate = index.candidates[k];
    if (((packed | candidate.fold) & candidate.mask) == candidate.text) return candidate.entry;
  }
  return nullptr;
}

constexpr const KeywordEntry* match_longer_keyword(std::string_view text) {
  return text.size() < 2
             ? nullptr
             : match_longer_keyword(text, keyword_group(static_cast<std::uint8_t>(text[0]),
                                                        static_cast<std::uint8_t>(text[1])));
}

/// The first searched row whose text begins `text`, read with A to Z as a to z; or nullptr.
/// A longer text stands before any text of one character that begins it, so the longer texts
/// are tried first.
constexpr const KeywordEntry* match_keyword(std::string_view text) {
  if (text.empty()) return nullptr;
  if (const KeywordEntry* longer = match_longer_keyword(text)) return longer;
  const std::uint8_t row =
      keywords_detail::kKeywordIndex.one_char_row[static_cast<std::uint8_t>(text[0])];
  return row == keywords_detail::kNoRow ? nullptr : &kKeywords[row];
}

/// True for the body bytes that stand for a searched keyword.
constexpr bool is_keyword_code(std::uint8_t byte) {
  return keywords_detail::kRowByCode[byte] != keywords_detail::kNoRow;
}

/// True when digits after this keyword code are stored as a number token.
constexpr bool takes_line_number(std::uint8_t code) {
  return keywords_detail::kTakesLineNumber[code];
}
