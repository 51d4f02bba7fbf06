// The keyword table that both conversions share, its checks, and the lookups by code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

/// The code of the searched keyword spelled `text`; only for constants, so that a text that is
/// no searched keyword does not compile.
consteval std::uint8_t keyword_code(std::string_view text) {
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    if (kKeywords[i].text == text) return kKeywords[i].code;
  }
  throw "not a searched keyword";
}

/// The longest text of a searched row: the most that one body byte becomes in a listing.
inline constexpr std::size_t kLongestKeyword = [] {
  std::size_t longest = 0;
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    if (kKeywords[i].text.size() > longest) longest = kKeywords[i].text.size();
  }
  return longest;
}();

/// Keywords after which digits are stored as a number token: a line number to go to.
inline constexpr std::array<std::uint8_t, 4> kLineNumberKeywords{
    keyword_code("goto"), keyword_code("gosub"), keyword_code("restore"), keyword_code("then")};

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
inline constexpr auto kRowByCode = [] {
  std::array<std::uint8_t, 256> rows{};
  rows.fill(kNoRow);
  for (std::size_t i = 0; i < kKeywordSearchCount; ++i) {
    rows[kKeywords[i].code] = static_cast<std::uint8_t>(i);
  }
  return rows;
}();

inline constexpr auto kTakesLineNumber = [] {
  std::array<bool, 256> takes{};
  for (const std::uint8_t code : kLineNumberKeywords) takes[code] = true;
  return takes;
}();

}  // namespace keywords_detail

static_assert(keywords_detail::codes_are_unique());
static_assert(keywords_detail::longer_texts_first());
static_assert(keywords_detail::codes_are_high());

/// The text of the searched row with this code, or nothing when the byte stands for itself.
constexpr std::optional<std::string_view> keyword_text(std::uint8_t code) {
  const std::uint8_t row = keywords_detail::kRowByCode[code];
  if (row == keywords_detail::kNoRow) return std::nullopt;
  return kKeywords[row].text;
}

/// True for the body bytes that stand for a searched keyword.
constexpr bool is_keyword_code(std::uint8_t byte) {
  return keywords_detail::kRowByCode[byte] != keywords_detail::kNoRow;
}

/// True when digits after this keyword code are stored as a number token.
constexpr bool takes_line_number(std::uint8_t code) {
  return keywords_detail::kTakesLineNumber[code];
}
