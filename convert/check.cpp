// The checks: a listener of the encoder's walk for a listing and one of the decoder's walk for an
// image, and what both share: the lines in their order, the targets looked up once every line is
// known, and the list kept in file order and bounded.
#include "convert/check.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <utility>

#include "convert/image_walk.h"
#include "convert/listing_walk.h"
#include "image/header.h"
#include "image/keywords.h"
#include "platform/dos_text.h"
#include "platform/memory_stream.h"

namespace {

constexpr std::int64_t kLargestNumber = std::numeric_limits<std::uint16_t>::max();

struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool empty() const { return begin == end; }
};

std::string number_text(std::int64_t n) { return std::to_string(n); }

// "1 character", "3 characters".
std::string count_of(std::size_t n, const char* what) {
  return number_text(static_cast<std::int64_t>(n)) + ' ' + what + (n == 1 ? "" : "s");
}

// What the walks of both kinds meet: the diagnostics as they come, up to the limit; the lines in
// the order they are stored; and the number tokens, looked up once every line is known.
class ProgramCheck {
 public:
  void add(DiagnosticKind kind, std::int32_t line, Range range, std::string message,
           std::int32_t target = -1) {
    if (list_.size() >= kMaxDiagnostics) {
      stopped(range.begin);
      return;
    }
    list_.push_back({kind, kSeverityOf[static_cast<std::size_t>(kind)], line, range.begin,
                     range.end, std::move(message), target});
  }
  /// Diagnostics from `at` on were not collected.
  void stopped(std::size_t at) { stopped_at_ = std::min(stopped_at_, at); }
  bool full() const { return list_.size() >= kMaxDiagnostics; }

  /// A line stored with `number`, whose number lies at `range`.
  void stored(std::uint16_t number, Range range) {
    const std::string text = number_text(number);
    if (stored_[number]) {
      add(DiagnosticKind::kDuplicateLine, number, range,
          "Line " + text + " is there already, earlier: both are stored, and a jump to " + text +
              " goes to the first.");
    }
    if (any_stored_ && number < last_stored_) {
      add(DiagnosticKind::kOutOfOrder, number, range,
          "Line " + text + " comes after line " + number_text(last_stored_) +
              ": lines are stored in the order they come, not sorted.");
    }
    stored_.set(number);
    last_stored_ = number;
    any_stored_ = true;
  }
  /// A line that a target may name.
  void named(std::uint16_t number) { lines_.set(number); }
  /// A number token of line `line`, at `range`; `cause`, where not empty, says how the token
  /// came to be, and the message for a token that names no line goes on from it.
  void target(std::int32_t line, Range range, std::uint16_t value, std::string cause = {}) {
    targets_.push_back({line, range, value, std::move(cause)});
  }

  /// The targets that name no line among the rest, in file order, and a last diagnostic when
  /// some were not collected.
  std::vector<Diagnostic> finish() {
    for (const Target& target : targets_) {
      if (lines_[target.value]) continue;
      const std::string text = number_text(target.value);
      list_.push_back({DiagnosticKind::kMissingTarget,
                       kSeverityOf[static_cast<std::size_t>(DiagnosticKind::kMissingTarget)],
                       target.line, target.range.begin, target.range.end,
                       target.cause.empty() ? "There is no line " + text + " in the program."
                                            : target.cause + ", and there is no line " + text + '.',
                       target.value});
    }
    std::stable_sort(list_.begin(), list_.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.begin < b.begin; });
    if (list_.size() > kMaxDiagnostics) {
      stopped(list_[kMaxDiagnostics].begin);
      list_.resize(kMaxDiagnostics);
    }
    if (stopped_at_ != kNowhere) {
      list_.push_back({DiagnosticKind::kMore,
                       kSeverityOf[static_cast<std::size_t>(DiagnosticKind::kMore)], -1,
                       stopped_at_, stopped_at_,
                       "Only the first " + number_text(kMaxDiagnostics) +
                           " diagnostics are listed: more follow from here.",
                       -1});
    }
    return std::move(list_);
  }

 private:
  struct Target {
    std::int32_t line;
    Range range;
    std::uint16_t value;
    std::string cause;  // empty for a token where a line number is written to be one
  };
  static constexpr std::size_t kNowhere = std::numeric_limits<std::size_t>::max();

  std::vector<Diagnostic> list_;
  std::size_t stopped_at_ = kNowhere;
  std::bitset<kLargestNumber + 1> stored_;  // the numbers of the lines stored so far
  std::bitset<kLargestNumber + 1> lines_;   // the numbers that a target may name
  std::uint16_t last_stored_ = 0;
  bool any_stored_ = false;
  // Only stored lines have targets, and each takes three bytes of the program: bounded.
  std::vector<Target> targets_;
};

// --- Listings ---------------------------------------------------------------------------------

bool is_letter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_name_character(std::uint8_t c) { return is_letter(c) || (c >= '0' && c <= '9'); }

// A keyword spelt with a letter first and last (not "(" or "<="): one that can stand inside a
// name.
bool is_word(std::uint8_t code) {
  const std::string_view text = keyword_text(code).value_or("");
  return !text.empty() && is_letter(static_cast<std::uint8_t>(text.front())) &&
         is_letter(static_cast<std::uint8_t>(text.back()));
}

// The bytes of `range` as a user reads them, in double quotes: a tab as <TAB>, any other byte
// outside printable ASCII by its code (<8F>); the carriage returns that the reader drops left
// out. Long texts are cut, with "..." at the cut.
std::string quoted_bytes(std::span<const std::uint8_t> file, Range range) {
  constexpr std::size_t kMostShown = 40;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "\"";
  std::size_t shown = 0;
  for (std::size_t i = range.begin; i < range.end; ++i) {
    const std::uint8_t c = file[i];
    if (c == kCarriageReturn) continue;
    if (++shown > kMostShown) {
      text += "...";
      break;
    }
    if (c == '\t') {
      text += "<TAB>";
    } else if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      text += {'<', kHex[c >> 4], kHex[c & 0xF], '>'};
    }
  }
  return text + '"';
}

// The characters of `range` but the carriage returns dropped among them.
std::size_t characters_in(std::span<const std::uint8_t> file, Range range) {
  return static_cast<std::size_t>(
      std::count_if(file.begin() + static_cast<std::ptrdiff_t>(range.begin),
                    file.begin() + static_cast<std::ptrdiff_t>(range.end),
                    [](std::uint8_t c) { return c != kCarriageReturn; }));
}

std::string wrapped_text(const char* what, std::int64_t read, std::uint16_t stored) {
  return std::string(what) + (read < 0 ? " is negative" : " is past 65535") + " and is stored as " +
         number_text(stored) + ", its low 16 bits.";
}

// The check's listener of the encoder's walk. Each line's spans are kept until it ends, when its
// outcome and number are known; the carriage returns that the text reader drops inside a line
// wait for it too. The lines behind a refusal are read for their numbers alone.
class ListingChecker final : public DropListener {
 public:
  static constexpr bool kReadsEveryLine = true;

  ListingChecker(std::span<const std::uint8_t> file, ProgramCheck& check)
      : file_(file), check_(check) {}

  void dropped(std::size_t begin, std::size_t end, DroppedBytes what) override {
    end = std::min(end, file_.size());
    if (what == DroppedBytes::kCarriageReturns && !refused_) carriage_returns(begin, end);
    if (what == DroppedBytes::kCtrlZTail) end_mark_ = begin;
    places_.dropped(begin, end);
  }

  /// The walk is over: the lines behind a Ctrl-Z are told, as one.
  void finish() {
    if (end_mark_ >= file_.size() || refused_) return;
    std::size_t lines = 0;
    bool holds_text = false;
    for (std::size_t i = end_mark_ + 1; i <= file_.size(); ++i) {
      if (i == file_.size() || file_[i] == kLineFeed) {
        lines += holds_text ? 1 : 0;
        holds_text = false;
      } else if (file_[i] != ' ' && file_[i] != '\t' && file_[i] != kCarriageReturn) {
        holds_text = true;
      }
    }
    if (lines == 0) return;
    check_.add(DiagnosticKind::kAfterEndMark, -1, {end_mark_, file_.size()},
               "The listing ends at this Ctrl-Z: the " + count_of(lines, "line") + " behind it " +
                   (lines == 1 ? "is" : "are") + " not stored.");
  }

  void line_begins(std::size_t at) {
    line_ = {};
    tokens_.clear();
    line_.begin = at;
    line_.begin_byte = places_.byte_offset(at);
    place_ = {};
  }

  void token_read(std::int64_t value) { token_read_ = value; }

  void span(ListingSpanKind kind, std::size_t begin, std::size_t end, std::uint16_t value) {
    if (kind == ListingSpanKind::kLineFeed) return;
    line_.end = end;
    // A keyword that a letter stood before waits for the span behind it.
    if (place_.keyword_in_name) {
      if (kind == ListingSpanKind::kCharacter && is_letter(static_cast<std::uint8_t>(value))) {
        keywords_in_names_.push_back(place_.keyword_behind_letter);
      }
      place_.keyword_in_name = false;
    }
    switch (kind) {
      case ListingSpanKind::kLineNumber:
        line_.field = bytes(begin, end);
        break;
      case ListingSpanKind::kNumber:
        tokens_.push_back({bytes(begin, end),
                           {},
                           0,
                           value,
                           token_read_,
                           place_.keyword,
                           place_.swallowed,
                           place_.in_string,
                           place_.in_remark});
        break;
      case ListingSpanKind::kDropped:
        if (begin < end && !tokens_.empty()) {
          tokens_.back().dropped = bytes(begin, end);
          tokens_.back().dropped_count = characters_in(file_, tokens_.back().dropped);
          place_.swallowed = tokens_.back().dropped;
        }
        // A string literal stands as it is written, whether or not its quote is stored.
        for (std::size_t i = begin; i < end && !place_.in_remark; ++i) {
          const std::uint8_t c = file_[places_.byte_offset(i)];
          if (c == '"') place_.in_string = !place_.in_string;
        }
        break;
      case ListingSpanKind::kKeyword: {
        const auto code = static_cast<std::uint8_t>(value);
        if (takes_line_number(code)) {
          place_.keyword = bytes(begin, end);
          place_.swallowed = {};
        }
        if (code == kRemCode) place_.in_remark = true;
        place_.keyword_in_name =
            !place_.in_string && !place_.in_remark && place_.after_letter && is_word(code);
        if (place_.keyword_in_name) place_.keyword_behind_letter = bytes(begin, end);
        place_.after_letter = false;
        break;
      }
      case ListingSpanKind::kCharacter:
        if (value == '"' && !place_.in_remark) place_.in_string = !place_.in_string;
        // An apostrophe starts a remark as other BASICs write one: its words are no names.
        if (value == '\'' && !place_.in_string) place_.in_remark = true;
        place_.after_letter = is_letter(static_cast<std::uint8_t>(value));
        break;
      case ListingSpanKind::kUnstorable:
        line_.refusal = bytes(begin, end);
        break;
      case ListingSpanKind::kUnread:
        if (begin < end && line_.refusal.empty()) line_.refusal = bytes(begin, end);
        break;
      case ListingSpanKind::kLeftOut:
        line_.left_out = true;
        break;
      default:
        break;
    }
    if (kind != ListingSpanKind::kCharacter) place_.after_letter = false;
  }

  bool line_ends(const WalkedLine& walked) {
    if (!line_.left_out) check_.named(walked.number);
    if (refused_) return true;
    const Range whole{line_.begin_byte, line_.end > line_.begin
                                            ? places_.byte_offset(line_.end - 1) + 1
                                            : line_.begin_byte};
    const std::int32_t number = walked.number;
    for (; !returns_.empty() && returns_.front().at < line_.end; returns_.pop_front()) {
      const Range range = returns_.front().range;
      check_.add(DiagnosticKind::kCarriageReturn, number, range,
                 count_of(range.end - range.begin, "carriage return") +
                     " inside the line: dropped, so what follows stays on this line.");
    }
    if (lost_return_at_ < line_.end) check_.stopped(whole.begin);

    switch (walked.outcome) {
      case LineOutcome::kStored:
        stored(walked, line_.field.empty() ? whole : line_.field);
        number_field(walked, whole);
        break;
      case LineOutcome::kLeftOut:
        if (!walked.blank) {
          check_.add(DiagnosticKind::kLeftOut, number, whole,
                     "Left out: the line has no text behind its number and a blank.");
        }
        break;
      case LineOutcome::kTooLong:
      case LineOutcome::kUnstorable:
      case LineOutcome::kProgramFull:
        refused_ = true;
        returns_.clear();
        check_.add(DiagnosticKind::kRefused, number, line_.refusal.empty() ? whole : line_.refusal,
                   std::string(refusal_text(walked.outcome, walked.number)));
        break;
      case LineOutcome::kNotRead:
        break;
    }
    keywords_in_names_.clear();
    return true;
  }

 private:
  struct Token {
    Range digits;
    Range dropped;  // the characters the token takes behind its digits
    std::size_t dropped_count = 0;
    std::uint16_t value = 0;
    std::int64_t read = 0;
    Range keyword;    // the keyword that makes the digits a token
    Range swallowed;  // the text an earlier token of that keyword took, if any
    bool in_string = false;
    bool in_remark = false;
  };
  // Where the line's text stands, span by span: the last keyword that takes a line number, the
  // text that a token of it took since, and whether a string literal or a remark is open.
  struct Place {
    Range keyword;
    Range swallowed;
    bool in_string = false;
    bool in_remark = false;
    bool after_letter = false;     // the last span was a letter stored as itself
    bool keyword_in_name = false;  // a keyword behind a letter waits for the next span
    Range keyword_behind_letter;
  };
  static constexpr std::uint8_t kRemCode = 0x8F;
  struct Line {
    std::size_t begin = 0;  // in the text read
    std::size_t end = 0;    // ... behind its last character, its line feed left out
    std::size_t begin_byte = 0;
    Range field;
    Range refusal;
    bool left_out = false;
  };
  struct Return {
    std::size_t at;  // in the text read
    Range range;
  };
  struct Run {
    std::size_t begin = 0;
    std::size_t end = std::numeric_limits<std::size_t>::max();
    std::size_t at = 0;  // in the text read
  };

  // A run of carriage returns in front of a line feed, or at the end of the text, ends a line as
  // a line feed would: only one inside a line changes what the line says. A run that crosses two
  // blocks of the reader comes as two drops, and is judged where it ends.
  void carriage_returns(std::size_t begin, std::size_t end) {
    if (begin != run_.end) run_ = {begin, end, places_.text_offset(begin)};
    run_.end = end;
    if (end < file_.size() && file_[end] == kCarriageReturn) return;
    if (end == file_.size() || file_[end] == kLineFeed || file_[end] == kCtrlZ) return;
    if (returns_.size() < kMaxDiagnostics) {
      returns_.push_back({run_.at, {run_.begin, end}});
    } else {
      lost_return_at_ = std::min(lost_return_at_, run_.at);
    }
  }

  // The bytes of the file under [begin, end) of the text read, the bytes dropped inside it
  // included.
  Range bytes(std::size_t begin, std::size_t end) {
    const std::size_t first = places_.byte_offset(begin);
    return {first, begin < end ? places_.byte_offset(end - 1) + 1 : first};
  }

  void stored(const WalkedLine& walked, Range number_range) {
    check_.stored(walked.number, number_range);
    if (walked.number_read < 0 || walked.number_read > kLargestNumber) {
      check_.add(DiagnosticKind::kWrappedNumber, walked.number, number_range,
                 wrapped_text("This line number", walked.number_read, walked.number));
    }
    for (const Token& token : tokens_) {
      check_.target(walked.number, token.digits, token.value, cause_of(token));
      if (token.read > kLargestNumber) {
        check_.add(DiagnosticKind::kWrappedNumber, walked.number, token.digits,
                   wrapped_text("This number", token.read, token.value), token.value);
      }
      if (token.dropped_count > 0) {
        check_.add(DiagnosticKind::kDroppedText, walked.number, token.dropped,
                   "The " + count_of(token.dropped_count, "character") + ' ' +
                       quoted_bytes(file_, token.dropped) + " behind the number " +
                       number_text(token.value) + (token.dropped_count == 1 ? " is" : " are") +
                       " not stored: a line number takes everything up to the next blank.",
                   token.value);
      }
    }
    for (const Range& keyword : keywords_in_names_) {
      Range name = keyword;
      while (name.begin > line_.begin_byte && is_name_character(file_[name.begin - 1])) {
        --name.begin;
      }
      while (name.end < file_.size() && is_name_character(file_[name.end])) ++name.end;
      if (joins_short_names(keyword, name)) continue;
      check_.add(DiagnosticKind::kKeywordInName, walked.number, keyword,
                 keyword_in_name_text(name, keyword));
    }
  }

  // "The name "diff" holds the keyword "if": it is stored as "d", "if", "f", ...".
  std::string keyword_in_name_text(Range name, Range keyword) const {
    const std::string word = quoted_bytes(file_, keyword);
    return "The name " + quoted_bytes(file_, name) + " holds the keyword " + word +
           ": it is stored as " + quoted_bytes(file_, {name.begin, keyword.begin}) + ", " + word +
           ", " + quoted_bytes(file_, {keyword.end, name.end}) + ", and the machine reads the " +
           word + '.';
  }

  // Code written without blanks on purpose (FORI=ATOB, IFX>YTHENA=1): a keyword that stands
  // between two expressions, with a name of one or two characters on either side, is the
  // keyword that was meant.
  bool joins_short_names(Range keyword, Range name) const {
    static constexpr std::array<std::string_view, 5> kJoining{"to", "step", "then", "and", "or"};
    std::string word;
    for (std::size_t i = keyword.begin; i < keyword.end; ++i) {
      if (file_[i] != kCarriageReturn) word += static_cast<char>(file_[i] | 0x20);
    }
    const bool joining = std::find(kJoining.begin(), kJoining.end(), word) != kJoining.end();
    return joining && keyword.begin - name.begin <= 2 && name.end - keyword.end <= 2;
  }

  // How a token came to be where the user may not have meant one: its digits inside a name, in
  // a string literal or a remark, or behind text that an earlier token took. Empty for a token
  // written as a line number.
  std::string cause_of(const Token& token) const {
    Range name{token.digits.begin, token.digits.begin};
    while (name.begin > line_.begin_byte && is_letter(file_[name.begin - 1])) --name.begin;
    const bool in_name = name.begin < token.digits.begin;
    const bool in_text = token.in_remark || token.in_string;
    if (!in_name && !in_text && token.swallowed.empty()) return {};  // as most tokens are
    const std::string keyword = quoted_bytes(file_, token.keyword);
    const std::string digits = quoted_bytes(file_, token.digits);
    const std::string target = "a jump to line " + number_text(token.value);
    if (in_text) {
      return "This number " + digits + " stands in a " +
             (token.in_remark ? "remark" : "string literal") + ", but the keyword " + keyword +
             " before it takes it as a line number all the same: the line holds " + target;
    }
    const Range written{name.begin, token.dropped_count > 0 ? token.dropped.end : token.digits.end};
    std::string cause =
        "The keyword " + keyword + (token.swallowed.empty() ? "" : " still") + " takes the " +
        digits +
        (in_name ? " of " + quoted_bytes(file_, {name.begin, token.digits.end}) : std::string()) +
        " as a line number";
    if (!token.swallowed.empty()) {
      cause += ", as " + quoted_bytes(file_, token.swallowed) +
               " behind its first number was not read, so that it is still the last keyword";
    }
    return cause + ": " + quoted_bytes(file_, written) + " is stored as " + target;
  }

  // The number field as the encoder reads it: characters behind the digits that are not stored,
  // a line with no number (line 0), a line that begins with a blank.
  void number_field(const WalkedLine& walked, Range whole) {
    const std::string number = number_text(walked.number);
    if (line_.field.empty()) {
      // The field ends at the line's first byte, a blank: the number is read from the text.
      const NumberPlace place = number_place(file_, whole.begin, whole.end);
      const std::size_t end = place.digits_end;
      if (place.digits_begin == end) {
        check_.add(DiagnosticKind::kNoLineNumber, walked.number, whole,
                   "This line begins with no number: it is stored as line 0.");
        return;
      }
      check_.add(DiagnosticKind::kLeadingBlank, walked.number, {whole.begin, end},
                 "This line begins with a blank: its number " + number +
                     " is read behind the blank, but its text begins at the blank, so " +
                     quoted_bytes(file_, {whole.begin, end}) +
                     " is stored again at the start of line " + number + "'s text.");
      return;
    }
    const NumberPlace place = number_place(file_, line_.field.begin, line_.field.end);
    const Range rest{place.digits_end, line_.field.end};
    const std::size_t count = characters_in(file_, rest);
    if (place.digits_begin == place.digits_end) {
      check_.add(DiagnosticKind::kNoLineNumber, walked.number, line_.field,
                 "This line begins with no number: it is stored as line 0, without " +
                     quoted_bytes(file_, rest) + ", which stands where its number belongs.");
    } else if (count > 0) {
      check_.add(DiagnosticKind::kDroppedText, walked.number, rest,
                 "The " + count_of(count, "character") + ' ' + quoted_bytes(file_, rest) +
                     " behind the line number " + number + (count == 1 ? " is" : " are") +
                     " not stored: the line number takes everything up to the first blank.");
    }
  }

  std::span<const std::uint8_t> file_;
  ProgramCheck& check_;
  TextPlaces places_;
  Line line_;
  // The line's: a body holds fewer tokens than its bytes, and a refused line stops at the first
  // byte that does not fit.
  std::vector<Token> tokens_;
  std::int64_t token_read_ = 0;
  Place place_;
  std::vector<Range> keywords_in_names_;  // the line's: fewer than its body bytes
  std::size_t end_mark_ = std::numeric_limits<std::size_t>::max();  // the Ctrl-Z, if any
  bool refused_ = false;
  // Told ahead of the text they stand in; held up to the limit of the list.
  std::deque<Return> returns_;
  Run run_;  // the last run of carriage returns told
  std::size_t lost_return_at_ = std::numeric_limits<std::size_t>::max();
};

// --- Images -----------------------------------------------------------------------------------

// The check's listener of the decoder's walk: the records' numbers and tokens, and where the walk
// stopped.
class ImageChecker {
 public:
  static constexpr bool kWalksBadChecksum = false;

  ImageChecker(std::size_t size, ProgramCheck& check) : size_(size), check_(check) {}

  void ssc_header(std::size_t size) { image_begin_ = size; }
  void header(const ImageHeader& header, std::size_t /*held*/, HeaderField /*last*/) {
    header_ = header;
    next_record_ = image_begin_ + kHeaderSize;
  }
  void checksum(std::uint16_t /*computed*/) {}
  void record(std::size_t at, std::uint8_t /*length*/) {
    record_at_ = at;
    in_record_ = true;
    line_ = -1;
  }
  void line_number(std::size_t at, std::uint16_t number) {
    line_ = number;
    check_.named(number);
    check_.stored(number, {at, at + 2});
  }
  const std::uint8_t* body(const std::uint8_t* next, const std::uint8_t* end, std::size_t /*at*/) {
    return std::find_if(next, end, ends_run);
  }
  void number(std::size_t at, std::uint16_t value) {
    check_.target(line_, {at, at + kNumberTokenSize}, value);
  }
  bool line_end(std::size_t at) {
    in_record_ = false;
    next_record_ = at + 1;
    return true;
  }
  void end_marker(std::size_t /*at*/) {}
  void cut_short(std::size_t /*at*/) {}

  void finish(ImageOutcome outcome) {
    if (outcome == ImageOutcome::kComplete) return;
    const auto field = [&](HeaderField f) {
      const HeaderFieldPlace& place = place_of(f);
      return Range{std::min(size_, image_begin_ + place.offset),
                   std::min(size_, image_begin_ + place.end())};
    };
    Range range;
    std::int32_t line = -1;
    switch (outcome) {
      case ImageOutcome::kNotKorvo:
        range = field(HeaderField::kMagicField);
        break;
      case ImageOutcome::kOtherVersion:
        range = field(HeaderField::kVersionField);
        break;
      case ImageOutcome::kBadChecksum:
        range = field(HeaderField::kChecksumField);
        break;
      case ImageOutcome::kHeaderCut:
        range = {std::min(size_, image_begin_), size_};
        break;
      case ImageOutcome::kTruncated:
        // The record cut short, or where the next would begin.
        range = {in_record_ ? record_at_ : next_record_,
                 std::min(size_, image_begin_ + kImageSize)};
        range.begin = std::min(range.begin, range.end);
        if (in_record_) line = line_;
        break;
      case ImageOutcome::kComplete:
        break;
    }
    check_.add(DiagnosticKind::kRefused, line, range,
               std::string(outcome_text(outcome, header_.version)));
  }

 private:
  static constexpr std::size_t kNumberTokenSize = 3;  // the token byte and its two bytes

  std::size_t size_;
  ProgramCheck& check_;
  std::size_t image_begin_ = 0;
  ImageHeader header_{};
  std::size_t next_record_ = 0;
  std::size_t record_at_ = 0;
  bool in_record_ = false;
  std::int32_t line_ = -1;
};

}  // namespace

CheckResult check_listing(std::span<const std::uint8_t> listing) {
  ProgramCheck check;
  ListingChecker checker(listing, check);
  MemoryInput bytes = MemoryInput::viewing(listing);
  DosTextReader text(bytes, &checker);
  walk_listing(text, checker);  // a read in memory does not fail
  checker.finish();
  return {FileKind::kListing, check.finish()};
}

CheckResult check_image(std::span<const std::uint8_t> image) {
  ProgramCheck check;
  ImageChecker checker(image.size(), check);
  MemoryInput file = MemoryInput::viewing(image);
  checker.finish(walk_image(file, checker));
  return {FileKind::kImage, check.finish()};
}

CheckResult check(std::span<const std::uint8_t> file) {
  return detect_kind(file) == FileKind::kImage ? check_image(file) : check_listing(file);
}
