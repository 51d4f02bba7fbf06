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

/// split_line() and tokenize() in one call, for a line that ends with its line feed: the
/// encoder's path for a line that lies in memory. The outcome is kStored for a line left out.
struct TokenizedLine {
  ListingLine line;
  Tokenized outcome = Tokenized::kStored;
};
TokenizedLine tokenize_line(std::string_view line, Body& body);

/// A line of the listing that comes in pieces: one that does not lie wholly in the read buffer.
/// It gives the same number, text and body as split_line() and tokenize() give for the whole
/// line, from a small fixed state however long the line is: the characters are looked at once,
/// as they come, and only those that a body byte may still depend on are kept (a keyword
/// that has begun, at most seven characters).
// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the window is left unset
class PiecewiseLine {
 public:
  /// The next characters of the line, without its line feed.
  void add(std::string_view piece);
  /// The line has ended: a line feed, or the end of the listing.
  void end();

  /// Nothing that follows can change what the line gives: it has ended, or it was refused
  /// and its number is known.
  bool settled() const { return ended_ || (refused() && number_state_ == NumberState::kDone); }
  /// The line holds nothing to store (once it has ended).
  bool left_out() const { return phase_ == Phase::kBeforeBlank || phase_ == Phase::kBlanks; }
  /// How the text was tokenized: kStored, or the refusal.
  Tokenized outcome() const { return outcome_; }
  /// The line number, as split_line() reads it: final once settled().
  std::uint16_t number() const;
  const Body& body() const { return body_; }

 private:
  // Where the line stands: the characters before its first blank, the blanks behind it, the
  // text, the digits of a number token, the characters a number token takes behind them.
  enum class Phase : std::uint8_t { kBeforeBlank, kBlanks, kText, kTokenDigits, kTokenTail };
  enum class NumberState : std::uint8_t { kSpace, kDigits, kDone };

  bool refused() const { return outcome_ != Tokenized::kStored; }
  void read_number(std::string_view piece);
  const char* add_text(const char* at, const char* end);
  void tokenize_window(bool line_ended);
  void finish_token();

  // The line number, read from the start of the line: white space, one sign, digits.
  NumberState number_state_ = NumberState::kSpace;
  bool negative_ = false;
  std::int64_t number_value_ = 0;

  Phase phase_ = Phase::kBeforeBlank;
  Tokenized outcome_ = Tokenized::kStored;
  bool ended_ = false;
  bool number_follows_ = false;   // the last keyword takes a line number
  std::int64_t token_value_ = 0;  // the number token's digits so far
  std::size_t token_at_ = 0;      // where its value goes in the body
  Body body_;
  // Text characters not yet tokenized, the line feed's place behind them; a step begins only
  // where the keyword that may begin there lies wholly in it.
  static constexpr std::size_t kWindowSize = 128;
  std::array<char, kWindowSize + 1> window_;
  std::size_t window_size_ = 0;
};
