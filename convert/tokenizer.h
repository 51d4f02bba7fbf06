// The tokenizer: one line of a listing to its line number and the body of its line record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "image/format.h"

/// Room for the longest body that is stored, and for the three bytes that may overrun it
/// before the line is refused.
inline constexpr std::size_t kBodyBufferSize = 256;
static_assert(kMaxBodySize + 3 <= kBodyBufferSize);

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the buffer is left unset
struct Body {
  std::array<std::uint8_t, kBodyBufferSize> bytes;  // stored before it is read
  std::size_t size = 0;

  std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};

enum class Tokenized {
  kStored,
  kTooLong,     // the body would pass kMaxBodySize
  kUnstorable,  // a character would be read back as a keyword or a number token
};

/// A line of the listing: its number, and its text behind the first blank and the blanks that
/// follow it, without the line feed. The text is empty when the line holds nothing to store.
struct ListingLine {
  std::uint16_t number = 0;
  std::string_view text;
};

/// Splits `line`, which ends with a line feed.
ListingLine split_line(std::string_view line);

/// Turns one line text, which a line feed follows in memory, into body bytes: keyword codes,
/// number tokens after the keywords that take a line number, and every other character as
/// itself, lower-cased.
Tokenized tokenize(std::string_view text, Body& body);
