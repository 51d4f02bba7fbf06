// The tokenizer: one line of a listing, as it comes, to its line number and the body of its
// record, and the spans of the line as it reads them, told to a listener.
//
// A line is read in one pass, piece by piece, whether it lies whole in the read buffer or
// crosses it: the number field up to the first blank, the blanks behind it, then the text,
// which is turned into body bytes one step at a time (a keyword code, a number token, or one
// character as itself). Only the characters that a step still waits for are kept between
// pieces (a keyword that may have begun: fewer than kLookahead), so a line of any length is
// read in a small fixed state.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

#include "image/format.h"
#include "image/keywords.h"

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the buffer is left unset
struct Body {
  std::array<std::uint8_t, kMaxBodySize> bytes;  // stored before it is read
  std::size_t size = 0;

  std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};

/// What becomes of a line of the listing.
enum class LineOutcome : std::uint8_t {
  kStored,
  kLeftOut,      // no text behind the number field: the encoder leaves the line out
  kTooLong,      // the body would pass kMaxBodySize: "Line N is too long!"
  kUnstorable,   // a character would be read back as a keyword or a number token: "Line N
                 // has a character that cannot be stored!"
  kProgramFull,  // the record no longer fits in the program: "Program is too long!"
  kNotRead,      // behind a refused line: the encoder stops before it
};

/// The spans of a listing as the encoder reads it.
enum class ListingSpanKind : std::uint8_t {
  kLineNumber,      // the line's number field: up to its first blank; value: the number stored
  kSeparator,       // the blanks between the number field and the text
  kKeyword,         // value: the keyword code stored for the text
  kNumber,          // the digits of a number token; value: the number stored
  kDropped,         // behind a number token's digits up to the next blank: not stored
  kCharacter,       // one character stored as itself; value: the body byte
  kUnstorable,      // the character that made the encoder refuse the line; value: its byte
  kUnread,          // behind the point where the encoder refused the line
  kLineFeed,        // the line feed that ends the line
  kCarriageReturn,  // dropped wherever it stands
  kLeftOut,         // a line without text: the encoder leaves it out
  kAfterEnd,        // the Ctrl-Z that ends the text, and everything behind it
  kByteOrderMark,   // the UTF-8 byte-order mark the file begins with: dropped
};

// --- How a keyword is found ------------------------------------------------------------------

namespace tokenizer_detail {

constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
// A listing may spell keywords in either case: A to Z are read as a to z, from a table.
inline constexpr std::array<char, 256> kLowered = [] {
  std::array<char, 256> lowered{};
  for (std::size_t c = 0; c < lowered.size(); ++c) {
    lowered[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return lowered;
}();
constexpr char lower_case(char c) { return kLowered[static_cast<std::uint8_t>(c)]; }

// The searched rows by the listing character they may begin with, in either case, each
// character's in row order: rows [begin[c], begin[c + 1]) of `rows`; and what the character
// stands for by itself (lowered, or no length where it cannot be stored).
struct FirstCharacters {
  std::array<std::uint8_t, 257> begin{};
  std::array<std::uint8_t, 2 * kKeywordSearchCount> rows{};
  std::array<std::uint8_t, 256> alone{};
  std::array<bool, 256> storable{};
};
constexpr FirstCharacters make_first_characters() {
  FirstCharacters index{};
  std::size_t n = 0;
  for (std::size_t c = 0; c < 256; ++c) {
    const auto lowered = static_cast<std::uint8_t>(lower_case(static_cast<char>(c)));
    index.begin[c] = static_cast<std::uint8_t>(n);
    for (std::size_t row = 0; row < kKeywordSearchCount; ++row) {
      if (static_cast<std::uint8_t>(kKeywords[row].text[0]) == lowered) {
        index.rows[n++] = static_cast<std::uint8_t>(row);
      }
    }
    index.alone[c] = lowered;
    index.storable[c] = lowered != kNumberToken && !is_keyword_code(lowered);
  }
  index.begin[256] = static_cast<std::uint8_t>(n);
  return index;
}
inline constexpr FirstCharacters kFirstCharacters = make_first_characters();

// The steps that a character decides by itself, or with the next one, in each state of the
// line: `byte` | kDecided where the step gives `byte` for this one character whatever follows,
// `byte` | kUnlessLonger where it does unless the two characters begin a searched text of two
// characters or more (a pair in longer_pairs, kept in every spelling), kUndecided where the
// step has to look further or the tokenizer has more to do: a longer text may begin, a digit
// starts a number token, the byte cannot be stored, a keyword changes the state.
inline constexpr std::uint16_t kUndecided = 0;
inline constexpr std::uint16_t kUnlessLonger = 0x100;
inline constexpr std::uint16_t kDecided = 0x200;
struct DecidedSteps {
  std::array<std::array<std::uint16_t, 256>, 2> by_state{};  // [number_follows][character]
  std::array<std::uint64_t, 65536 / 64> longer_pairs{};

  constexpr bool begins_longer(std::uint8_t a, std::uint8_t b) const {
    const std::size_t pair = a * 256U + b;
    return (longer_pairs[pair / 64] >> (pair % 64) & 1U) != 0;
  }
};
// The spellings of a text's character: itself, and its upper case for a to z.
constexpr std::array<std::uint8_t, 2> spellings_of(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  return {byte, static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? byte - 32 : byte)};
}
constexpr DecidedSteps make_decided_steps() {
  DecidedSteps steps{};
  std::array<bool, 256> begins_longer{};
  std::array<std::uint8_t, 256> one_code{};  // the code of the character's one-character text
  for (std::size_t row = kKeywordSearchCount; row-- > 0;) {
    const std::string_view text = kKeywords[row].text;
    for (const std::uint8_t first : spellings_of(text[0])) {
      if (text.size() == 1) {
        one_code[first] = kKeywords[row].code;
        continue;
      }
      begins_longer[first] = true;
      for (const std::uint8_t second : spellings_of(text[1])) {
        const std::size_t pair = first * 256U + second;
        steps.longer_pairs[pair / 64] |= std::uint64_t{1} << (pair % 64);
      }
    }
  }
  for (std::size_t state = 0; state < 2; ++state) {
    const bool number_follows = state == 1;
    for (std::size_t c = 0; c < 256; ++c) {
      // A text of one character comes after every longer text that begins with it, so it
      // stands wherever no longer one does.
      const bool keyword = one_code[c] != 0;
      const std::uint8_t byte = keyword ? one_code[c] : kFirstCharacters.alone[c];
      if (!keyword && !kFirstCharacters.storable[c]) continue;
      if (number_follows && is_digit(static_cast<char>(c))) continue;
      if (keyword && takes_line_number(byte) != number_follows) continue;
      steps.by_state[state][c] =
          static_cast<std::uint16_t>((begins_longer[c] ? kUnlessLonger : kDecided) | byte);
    }
  }
  return steps;
}
inline constexpr DecidedSteps kDecidedSteps = make_decided_steps();

// Texts are lower case, so that a listing character is compared once lowered.
static_assert(std::all_of(kKeywords.begin(), kKeywords.end(), [](const KeywordEntry& row) {
  return std::none_of(row.text.begin(), row.text.end(),
                      [](char c) { return c >= 'A' && c <= 'Z'; });
}));
// A digit after a keyword that takes a line number starts a token: no keyword begins with one.
static_assert(std::none_of(kKeywords.begin(), kKeywords.end(),
                           [](const KeywordEntry& row) { return is_digit(row.text[0]); }));

}  // namespace tokenizer_detail

/// Where a line number stands among the bytes [begin, end) of a file, as the tokenizer reads it
/// from the start of a line: behind white space, one sign, then digits, the carriage returns
/// among them dropped as the text is read. Without digits, digits_begin == digits_end.
struct NumberPlace {
  std::size_t sign = 0;          // behind the white space: where a sign stands, if any
  std::size_t digits_begin = 0;  // behind the sign
  std::size_t digits_end = 0;    // behind the last digit
};

inline NumberPlace number_place(std::span<const std::uint8_t> file, std::size_t begin,
                                std::size_t end) {
  using tokenizer_detail::is_digit;
  using tokenizer_detail::is_space;
  const auto at = [&](std::size_t i) { return static_cast<char>(file[i]); };
  NumberPlace place;
  while (begin < end && is_space(at(begin))) ++begin;
  place.sign = begin;
  if (begin < end && (at(begin) == '+' || at(begin) == '-')) ++begin;
  place.digits_begin = place.digits_end = begin;
  for (std::size_t i = begin; i < end && (is_digit(at(i)) || at(i) == '\r'); ++i) {
    if (is_digit(at(i))) place.digits_end = i + 1;
  }
  return place;
}

/// The most characters a step looks at: the longest searched text.
inline constexpr std::size_t kLookahead = kLongestKeyword;

/// One body byte and the characters of the text it stands for; no characters for one that
/// cannot be stored (it would be read back as a keyword or a number token).
struct Step {
  std::uint8_t byte = 0;
  std::size_t length = 0;
};

/// The step at `at`, the text known up to `end`: the code of the first searched row, in table
/// order, whose text stands there (read with A to Z as a to z), else the character by itself,
/// lowered. Keywords are found wherever they stand, inside names, strings and remarks alike.
/// Where fewer than kLookahead characters are known, a longer keyword is not looked for.
inline Step step_at(const char* at, const char* end) {
  using namespace tokenizer_detail;
  const auto c = static_cast<std::uint8_t>(*at);
  const auto known = static_cast<std::size_t>(end - at);
  for (std::size_t k = kFirstCharacters.begin[c]; k < kFirstCharacters.begin[c + 1]; ++k) {
    const KeywordEntry& row = kKeywords[kFirstCharacters.rows[k]];
    if (row.text.size() > known) continue;
    std::size_t i = 1;
    while (i < row.text.size() && lower_case(at[i]) == row.text[i]) ++i;
    if (i == row.text.size()) return {row.code, row.text.size()};
  }
  return {kFirstCharacters.alone[c], kFirstCharacters.storable[c] ? std::size_t{1} : 0};
}

/// The step that step_at() gives, known from a table where the character at `at` decides it by
/// itself, or with the next one (before `end`), whatever follows: a step of one character that
/// can be stored, that starts no number token where one may start (`number_follows`) and
/// leaves that as it is. Anywhere else no length. The tokenizer takes these steps a run at a
/// time, without step_at(); a test holds them to it for every character and pair.
inline Step decided_step(bool number_follows, const char* at, const char* end) {
  using namespace tokenizer_detail;
  const auto c = static_cast<std::uint8_t>(at[0]);
  const std::uint16_t entry = kDecidedSteps.by_state[number_follows ? 1 : 0][c];
  if (entry < kDecided && (entry < kUnlessLonger || end - at < 2 ||
                           kDecidedSteps.begins_longer(c, static_cast<std::uint8_t>(at[1])))) {
    return {};
  }
  return {static_cast<std::uint8_t>(entry), 1};
}

/// A step at `c` may look at more characters than this one: `c` begins a searched text of two
/// characters or more.
inline bool may_begin_keyword(char c) {
  using namespace tokenizer_detail;
  const auto byte = static_cast<std::uint8_t>(c);
  for (std::size_t k = kFirstCharacters.begin[byte]; k < kFirstCharacters.begin[byte + 1]; ++k) {
    if (kKeywords[kFirstCharacters.rows[k]].text.size() > 1) return true;
  }
  return false;
}

// --- A line ----------------------------------------------------------------------------------

/// A listener of the tokenizer is told each span of the line as it is read, in order, with
/// where it stands in the text read ([begin, end)), by span(kind, begin, end, value); a
/// listener whose span() does nothing costs nothing. Its kReadsEveryLine says whether a
/// refused line is read to its end (for its unread part) or only as far as its number.
///
/// A line's number field and separator are told when its text begins; the number field's
/// value is the number read so far, which the text may still add digits to (a line that
/// begins with a blank): number() gives it once the line has ended.
///
/// A listener that has token_read(std::int64_t value) is told, before each number token's
/// span, the value its digits spell, up to the signed 32-bit limit, of which the token keeps
/// the low 16 bits; one without it is not.
template <class Listener>
class LineTokenizer {
 public:
  /// A line that begins at `at` in the text read.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the window is left unset
  LineTokenizer(Listener& listener, std::size_t at)
      : listener_(listener), line_begin_(at), at_(at) {}

  /// The next characters of the line, without its line feed; `last` when the line ends
  /// behind them.
  void add(std::string_view piece, bool last);
  /// The line has ended: behind the last piece given.
  void end();

  /// Nothing that follows can change what the line gives: it was refused and its number is
  /// known (for a listener that reads no further).
  bool settled() const {
    return !Listener::kReadsEveryLine && refused() && number_state_ == NumberState::kDone;
  }
  /// Once the line has ended: kStored, kLeftOut, kTooLong or kUnstorable.
  LineOutcome outcome() const { return left_out() ? LineOutcome::kLeftOut : outcome_; }
  /// The line number, as the start of the line reads: white space, one sign, digits; values
  /// beyond the signed 32-bit range stop at its ends, and the record keeps the low 16 bits.
  std::uint16_t number() const { return low_16_bits(number_read()); }
  /// The line number as read, before the record keeps its low 16 bits.
  std::int64_t number_read() const { return negative_ ? -number_value_ : number_value_; }
  /// The line holds nothing but white space so far.
  bool blank() const { return number_state_ == NumberState::kSpace; }
  const Body& body() const { return body_; }

 private:
  // Where the line stands: the characters before its first blank, the blanks behind it, the
  // text, the digits of a number token, the characters a number token takes behind them.
  enum class Phase : std::uint8_t { kNumberField, kBlanks, kText, kTokenDigits, kTokenTail };
  enum class NumberState : std::uint8_t { kSpace, kDigits, kDone };
  static constexpr std::int64_t kNumberMax = std::numeric_limits<std::int32_t>::max();

  static std::uint16_t low_16_bits(std::int64_t value) {
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFF);
  }
  bool refused() const { return outcome_ != LineOutcome::kStored; }
  bool left_out() const { return phase_ == Phase::kNumberField || phase_ == Phase::kBlanks; }
  void read_number(const char* at, const char* end);
  const char* tokenize(const char* from, const char* to, std::size_t at, bool line_ended);
  void tokenize_window(bool line_ended);
  void refuse(LineOutcome outcome, std::size_t unread_at) {
    outcome_ = outcome;
    unread_at_ = unread_at;
    window_size_ = 0;
  }
  void end_digits(std::size_t at);

  Listener& listener_;
  std::size_t line_begin_;
  std::size_t at_;  // where the next piece stands in the text read

  NumberState number_state_ = NumberState::kSpace;
  bool negative_ = false;
  std::int64_t number_value_ = 0;

  Phase phase_ = Phase::kNumberField;
  LineOutcome outcome_ = LineOutcome::kStored;
  bool number_follows_ = false;  // the last keyword takes a line number
  std::size_t field_end_ = 0;
  std::size_t unread_at_ = 0;     // behind the point of refusal
  std::size_t token_begin_ = 0;   // where the number token's digits begin in the text
  std::size_t digits_end_ = 0;    // ... and end
  std::int64_t token_value_ = 0;  // its digits so far
  Body body_;
  // Text characters not yet tokenized, which stand at window_at_ in the text: kept only for a
  // step that waits for the next piece, and the characters behind it.
  static constexpr std::size_t kWindowSize = 128;
  std::array<char, kWindowSize> window_;
  std::size_t window_size_ = 0;
  std::size_t window_at_ = 0;
};

namespace tokenizer_detail {

// The first character from `at` on that is not a blank, eight at a time: a line may hold
// any number of them.
inline const char* skip_blanks(const char* at, const char* const end) {
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020;
  for (std::uint64_t word = 0; end - at >= 8; at += 8) {
    std::memcpy(&word, at, sizeof word);
    if (word != kEightBlanks) break;
  }
  while (at != end && *at == ' ') ++at;
  return at;
}

inline const char* find_blank(const char* at, const char* end) {
  const void* blank = std::memchr(at, ' ', static_cast<std::size_t>(end - at));
  return blank != nullptr ? static_cast<const char*>(blank) : nullptr;
}

}  // namespace tokenizer_detail

// A value that reaches its limit stays there, so the number is known from then on.
template <class Listener>
void LineTokenizer<Listener>::read_number(const char* at, const char* const end) {
  using namespace tokenizer_detail;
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

template <class Listener>
void LineTokenizer<Listener>::add(std::string_view piece, bool last) {
  using namespace tokenizer_detail;
  const char* const begin = piece.data();
  const char* at = begin;
  const char* const end = at + piece.size();
  const auto offset = [&](const char* p) { return at_ + static_cast<std::size_t>(p - begin); };
  if (number_state_ != NumberState::kDone) read_number(at, end);
  while (at != end && !refused()) {
    switch (phase_) {
      case Phase::kNumberField: {
        const char* const blank = find_blank(at, end);
        if (blank == nullptr) {
          at = end;
          break;
        }
        field_end_ = offset(blank);
        at = blank + 1;
        phase_ = Phase::kBlanks;
        break;
      }
      case Phase::kBlanks:
        at = skip_blanks(at, end);
        if (at != end) {
          phase_ = Phase::kText;
          listener_.span(ListingSpanKind::kLineNumber, line_begin_, field_end_, number());
          listener_.span(ListingSpanKind::kSeparator, field_end_, offset(at), 0);
        }
        break;
      case Phase::kText:
        if (window_size_ == 0) {
          // Tokenized where it stands; only what waits for the next piece is kept.
          const char* const stop = tokenize(at, end, offset(at), last);
          if (phase_ == Phase::kText && !refused() && stop != end) {
            window_at_ = offset(stop);
            window_size_ = static_cast<std::size_t>(end - stop);
            std::memcpy(window_.data(), stop, window_size_);
          }
          at = end;
        } else {
          const std::size_t n =
              std::min(static_cast<std::size_t>(end - at), kWindowSize - window_size_);
          std::memcpy(window_.data() + window_size_, at, n);
          window_size_ += n;
          at += n;
          tokenize_window(last && at == end);
        }
        break;
      case Phase::kTokenDigits:
        for (; at != end && is_digit(*at); ++at) {
          token_value_ = std::min(kNumberMax, token_value_ * 10 + (*at - '0'));
        }
        if (at != end) {
          end_digits(offset(at));
          phase_ = Phase::kTokenTail;
        }
        break;
      case Phase::kTokenTail: {
        // The token takes everything up to the next blank; the blank is text again.
        const char* const blank = find_blank(at, end);
        if (blank == nullptr) {
          at = end;
          break;
        }
        listener_.span(ListingSpanKind::kDropped, digits_end_, offset(blank), 0);
        at = blank;
        phase_ = Phase::kText;
        break;
      }
    }
  }
  at_ += piece.size();
}

template <class Listener>
void LineTokenizer<Listener>::end() {
  if (!refused() && phase_ == Phase::kText && window_size_ != 0) tokenize_window(true);
  if (refused()) {
    listener_.span(ListingSpanKind::kUnread, unread_at_, at_, 0);
    return;
  }
  switch (phase_) {
    case Phase::kNumberField:
    case Phase::kBlanks:
      listener_.span(ListingSpanKind::kLeftOut, line_begin_, at_, 0);
      break;
    case Phase::kText:
      break;
    case Phase::kTokenDigits:
      end_digits(at_);
      [[fallthrough]];
    case Phase::kTokenTail:
      listener_.span(ListingSpanKind::kDropped, digits_end_, at_, 0);
      break;
  }
}

template <class Listener>
void LineTokenizer<Listener>::end_digits(std::size_t at) {
  const std::uint16_t value = low_16_bits(token_value_);
  put_u16le(value, &body_.bytes[body_.size - 2]);
  digits_end_ = at;
  if constexpr (requires { listener_.token_read(token_value_); })
    listener_.token_read(token_value_);
  listener_.span(ListingSpanKind::kNumber, token_begin_, at, value);
}

// Tokenizes the window as far as its characters are known; what waits stays for the next piece.
template <class Listener>
void LineTokenizer<Listener>::tokenize_window(bool line_ended) {
  char* const first = window_.data();
  const char* const end = first + window_size_;
  const char* const stop = tokenize(first, end, window_at_, line_ended);
  if (phase_ != Phase::kText || refused()) {
    window_size_ = 0;
    return;
  }
  window_at_ += static_cast<std::size_t>(stop - first);
  window_size_ = static_cast<std::size_t>(end - stop);
  std::memmove(first, stop, window_size_);
}

// Tokenizes [from, to), which stands at `at` in the text, and returns where it stopped: at
// `to`; at a step that may begin a keyword with fewer than kLookahead characters known, unless
// the line ends at `to`; at a refusal; or at `to` again where a number token runs on past it
// (the phase says so). The body is checked before each byte is stored, so it never overruns.
template <class Listener>
const char* LineTokenizer<Listener>::tokenize(const char* const from, const char* const to,
                                              std::size_t at, bool line_ended) {
  using namespace tokenizer_detail;
  const auto offset = [&](const char* p) { return at + static_cast<std::size_t>(p - from); };
  // The body's size and the keyword state are kept in locals while bytes are stored, which
  // stores through a byte pointer cannot alias.
  std::uint8_t* const bytes = body_.bytes.data();
  std::size_t size = body_.size;
  bool number_follows = number_follows_;
  const auto leave = [&](const char* where) {
    body_.size = size;
    number_follows_ = number_follows;
    return where;
  };
  const char* p = from;
  while (p != to) {
    // A run of steps that the characters decide (decided_step()), taken as far as the body
    // has room without the checks below, which none of them needs.
    const char* const run_end = p + std::min(static_cast<std::size_t>(to - p), kMaxBodySize - size);
    const auto take = [&](std::uint8_t byte) {
      listener_.span(
          is_keyword_code(byte) ? ListingSpanKind::kKeyword : ListingSpanKind::kCharacter,
          offset(p), offset(p) + 1, byte);
      bytes[size++] = byte;
      ++p;
    };
    // Four at a time where each character decides its step by itself: one branch for four.
    const std::uint16_t* const alone = kDecidedSteps.by_state[number_follows ? 1 : 0].data();
    for (; run_end - p >= 4;) {
      const std::array<std::uint16_t, 4> steps{
          alone[static_cast<std::uint8_t>(p[0])], alone[static_cast<std::uint8_t>(p[1])],
          alone[static_cast<std::uint8_t>(p[2])], alone[static_cast<std::uint8_t>(p[3])]};
      if ((steps[0] & steps[1] & steps[2] & steps[3] & kDecided) == 0) break;
      for (const std::uint16_t step : steps) take(static_cast<std::uint8_t>(step));
    }
    for (Step step; p != run_end && (step = decided_step(number_follows, p, to)).length != 0;) {
      take(step.byte);
    }
    if (p == to) break;
    if (number_follows && is_digit(*p)) {
      // A number token: three bytes, its value filled in once its digits have ended.
      if (size + 3 > kMaxBodySize) {
        refuse(LineOutcome::kTooLong, offset(p));
        return leave(p);
      }
      bytes[size] = kNumberToken;
      size += 3;
      token_begin_ = offset(p);
      token_value_ = 0;
      for (; p != to && is_digit(*p); ++p) {
        token_value_ = std::min(kNumberMax, token_value_ * 10 + (*p - '0'));
      }
      leave(p);
      if (p == to && !line_ended) {
        phase_ = Phase::kTokenDigits;
        return to;
      }
      end_digits(offset(p));
      const char* const blank = find_blank(p, to);
      if (blank == nullptr) {
        phase_ = Phase::kTokenTail;  // also where the line has ended: nothing follows
        return to;
      }
      listener_.span(ListingSpanKind::kDropped, digits_end_, offset(blank), 0);
      p = blank;
      continue;
    }
    if (!line_ended && static_cast<std::size_t>(to - p) < kLookahead && may_begin_keyword(*p)) {
      return leave(p);
    }
    const Step step = step_at(p, to);
    if (step.length == 0) {
      listener_.span(ListingSpanKind::kUnstorable, offset(p), offset(p) + 1, step.byte);
      refuse(LineOutcome::kUnstorable, offset(p) + 1);
      return leave(p);
    }
    if (size == kMaxBodySize) {
      refuse(LineOutcome::kTooLong, offset(p));
      return leave(p);
    }
    const bool keyword = is_keyword_code(step.byte);
    listener_.span(keyword ? ListingSpanKind::kKeyword : ListingSpanKind::kCharacter, offset(p),
                   offset(p) + step.length, step.byte);
    bytes[size++] = step.byte;
    p += step.length;
    // The last keyword counts: a character by itself leaves the state as it is.
    if (keyword) number_follows = takes_line_number(step.byte);
  }
  return leave(to);
}
