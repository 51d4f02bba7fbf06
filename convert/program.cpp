// The program model's two readers: a listener of the encoder's walk for a listing and one of the
// decoder's walk for an image. Each finds the lines and the targets as the walk tells them; the
// targets are then looked up once every line is known.
#include "convert/program.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <deque>
#include <string_view>
#include <utility>

#include "convert/image_walk.h"
#include "convert/listing_walk.h"
#include "image/header.h"
#include "image/keywords.h"
#include "platform/dos_text.h"
#include "platform/memory_stream.h"

std::string number_text(std::int64_t n) { return std::to_string(n); }

std::string count_of(std::size_t n, const char* what) {
  return number_text(static_cast<std::int64_t>(n)) + ' ' + what + (n == 1 ? "" : "s");
}

namespace {

// Each target's line: the first line with its number. Then the targets grouped by the line they
// name, in file order within each, and the same for the numbers listed behind them.
void resolve(Program& program) {
  // The lines by number, each number's first line first: a search finds the line a number names.
  std::vector<std::pair<std::uint16_t, std::int32_t>> first;
  first.reserve(program.lines.size());
  for (std::size_t i = 0; i < program.lines.size(); ++i) {
    first.emplace_back(program.lines[i].stored, static_cast<std::int32_t>(i));
  }
  std::sort(first.begin(), first.end());
  for (std::size_t k = 0; k < first.size(); ++k) {
    program.lines[static_cast<std::size_t>(first[k].second)].first =
        k == 0 || first[k - 1].first != first[k].first;
  }
  const auto line_of = [&](std::uint16_t number) {
    const auto at =
        std::lower_bound(first.begin(), first.end(), std::pair{number, std::int32_t{0}});
    return at != first.end() && at->first == number ? at->second : kNoLine;
  };
  for (ProgramTarget& target : program.targets) target.names = line_of(target.value);
  for (ListedNumber& number : program.listed) number.names = line_of(number.value);

  for (const ProgramTarget& target : program.targets) {
    if (target.names != kNoLine) ++program.lines[static_cast<std::size_t>(target.names)].jump_count;
  }
  std::size_t at = 0;
  for (ProgramLine& line : program.lines) {
    line.first_jump = at;
    at += line.jump_count;
    line.jump_count = 0;
  }
  program.jumps.resize(at);
  for (std::size_t t = 0; t < program.targets.size(); ++t) {
    const std::int32_t names = program.targets[t].names;
    if (names == kNoLine) continue;
    ProgramLine& line = program.lines[static_cast<std::size_t>(names)];
    program.jumps[line.first_jump + line.jump_count++] = t;
  }
  sort_by_place(program.unstored, [](const Unstored& u) { return u.range.begin; });
}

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

// The characters of `range` but the carriage returns dropped among them.
std::size_t characters_in(std::span<const std::uint8_t> file, Range range) {
  return static_cast<std::size_t>(
      std::count_if(file.begin() + static_cast<std::ptrdiff_t>(range.begin),
                    file.begin() + static_cast<std::ptrdiff_t>(range.end),
                    [](std::uint8_t c) { return c != kCarriageReturn; }));
}

// The model's listener of the encoder's walk. Each line's targets wait until it ends, when its
// outcome and number are known; the carriage returns that the text reader drops inside a line
// wait for it too. The lines behind a refusal are read for their numbers alone.
class ListingReader final : public DropListener {
 public:
  static constexpr bool kReadsEveryLine = true;

  ListingReader(std::span<const std::uint8_t> file, Program& program)
      : file_(file), program_(program) {}

  void dropped(std::size_t begin, std::size_t end, DroppedBytes what) override {
    end = std::min(end, file_.size());
    switch (what) {
      case DroppedBytes::kMark:
        note({{begin, end}, UnstoredKind::kByteOrderMark});
        break;
      case DroppedBytes::kCarriageReturns:
        if (!program_.refused) carriage_returns(begin, end);
        break;
      case DroppedBytes::kCtrlZTail:
        end_mark_ = begin;
        break;
    }
    places_.dropped(begin, end);
  }

  /// The walk is over: the lines behind a Ctrl-Z are counted.
  void finish() {
    if (end_mark_ >= file_.size() || program_.refused) return;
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
    if (lines > 0)
      note({{end_mark_, file_.size()}, UnstoredKind::kAfterEndMark, kNoIndex, kNoLine, lines});
  }

  void line_begins(std::size_t at) {
    line_ = {};
    tokens_.clear();
    listed_.clear();
    keywords_.clear();
    regions_.clear();
    regions_found_.line_begins(0);  // the line's index is given as it is stored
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
        keywords_.push_back(place_.keyword_behind_letter);
      }
      place_.keyword_in_name = false;
    }
    const bool behind_token = behind_token_ == begin;
    behind_token_ = kind == ListingSpanKind::kNumber ? end : kNowhere;
    const Range at = bytes(begin, end);  // asked for once: the places are found in order
    regions_found_.span(kind, at.begin, at.end, value);
    switch (kind) {
      case ListingSpanKind::kLineNumber:
        line_.field = at;
        break;
      case ListingSpanKind::kNumber:
        token(at, value);
        break;
      case ListingSpanKind::kDropped:
        if (begin < end && !tokens_.empty()) {
          ProgramTarget& token = tokens_.back();
          token.dropped = at;
          token.dropped_characters = characters_in(file_, token.dropped);
          place_.swallowed = token.dropped;
          if (behind_token) list_behind_token(token.dropped);
        }
        break;
      case ListingSpanKind::kKeyword: {
        const auto code = static_cast<std::uint8_t>(value);
        if (takes_line_number(code)) {
          place_.keyword = at;
          place_.swallowed = {};
        }
        place_.keyword_in_name = !regions_found_.in_string() && !regions_found_.in_remark() &&
                                 place_.after_letter && is_word(code);
        if (place_.keyword_in_name) place_.keyword_behind_letter = at;
        place_.after_letter = false;
        break;
      }
      case ListingSpanKind::kCharacter:
        place_.after_letter = is_letter(static_cast<std::uint8_t>(value));
        break;
      case ListingSpanKind::kUnstorable:
        line_.refusal = at;
        break;
      case ListingSpanKind::kUnread:
        if (begin < end && line_.refusal.empty()) line_.refusal = at;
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
    const Range whole{line_.begin_byte, line_.end > line_.begin
                                            ? places_.byte_offset(line_.end - 1) + 1
                                            : line_.begin_byte};
    regions_found_.line_ends(whole.end);
    if (program_.refused) {
      // Read for its number: the first line with it may still be named.
      if (!line_.left_out && !named_[walked.number]) add_line(walked, whole, false);
      return true;
    }
    const bool stored = walked.outcome == LineOutcome::kStored;
    const std::size_t index = stored ? program_.lines.size() : kNoIndex;
    for (; !returns_.empty() && returns_.front().at < line_.end; returns_.pop_front()) {
      const Range range = returns_.front().range;
      note({range, UnstoredKind::kCarriageReturns, index, walked.number, range.end - range.begin});
    }
    if (lost_return_at_ < line_.end) unlisted(whole.begin);

    switch (walked.outcome) {
      case LineOutcome::kStored:
        program_.used = walked.records + 1;
        add_line(walked, whole, true);
        break;
      case LineOutcome::kLeftOut:
        if (!walked.blank) note({whole, UnstoredKind::kLeftOut, kNoIndex, walked.number});
        break;
      case LineOutcome::kTooLong:
      case LineOutcome::kUnstorable:
      case LineOutcome::kProgramFull:
        program_.refused = true;
        program_.refusal = {line_.refusal.empty() ? whole : line_.refusal, walked.number,
                            std::string(refusal_text(walked.outcome, walked.number))};
        returns_.clear();
        if (!named_[walked.number]) add_line(walked, whole, false);
        break;
      case LineOutcome::kNotRead:
        break;
    }
    return true;
  }

 private:
  // Where the line's text stands, span by span: the last keyword that takes a line number, the
  // text that a token of it took since, and whether a string literal or a remark is open.
  struct Place {
    Range keyword;
    Range swallowed;
    bool after_letter = false;     // the last span was a letter stored as itself
    bool keyword_in_name = false;  // a keyword behind a letter waits for the next span
    Range keyword_behind_letter;
  };
  static constexpr std::size_t kNowhere = std::numeric_limits<std::size_t>::max();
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
    std::size_t end = kNowhere;
    std::size_t at = 0;  // in the text read
  };

  void note(const Unstored& unstored) {
    if (program_.unstored.size() < kMostListed) {
      program_.unstored.push_back(unstored);
    } else {
      unlisted(unstored.range.begin);
    }
  }
  void unlisted(std::size_t at) { program_.unlisted_from = std::min(program_.unlisted_from, at); }

  // A run of carriage returns in front of a line feed, or at the end of the text, ends a line as
  // a line feed would: only one inside a line changes what the line says. A run that crosses two
  // blocks of the reader comes as two drops, and is judged where it ends.
  void carriage_returns(std::size_t begin, std::size_t end) {
    if (begin != run_.end) run_ = {begin, end, places_.text_offset(begin)};
    run_.end = end;
    if (end < file_.size() && file_[end] == kCarriageReturn) return;
    if (end == file_.size() || file_[end] == kLineFeed || file_[end] == kCtrlZ) return;
    if (returns_.size() < kMostListed) {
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

  void token(Range digits, std::uint16_t value) {
    ProgramTarget target;
    target.digits = target.number = digits;
    target.written = token_read_;
    target.value = value;
    target.standing = regions_found_.in_remark()   ? Standing::kRemark
                      : regions_found_.in_string() ? Standing::kString
                                                   : Standing::kCode;
    target.name = {digits.begin, digits.begin};
    while (target.name.begin > line_.begin_byte && is_letter(file_[target.name.begin - 1])) {
      --target.name.begin;
    }
    target.keyword = place_.keyword;
    target.swallowed = place_.swallowed;
    tokens_.push_back(target);
  }

  // The numbers of ",111,112" at the start of the text dropped behind a token's digits, as far
  // as each comma is followed by digits alone; a number past 65535 names no line.
  void list_behind_token(Range dropped) {
    using tokenizer_detail::is_digit;
    std::size_t at = dropped.begin;
    tokens_.back().first_listed = listed_.size();
    while (at < dropped.end && dropped.end - at > 1 && file_[at] == ',' &&
           is_digit(static_cast<char>(file_[at + 1]))) {
      std::size_t end = at + 1;
      std::int64_t value = 0;
      for (; end < dropped.end && is_digit(static_cast<char>(file_[end])); ++end) {
        value = std::min<std::int64_t>(value * 10 + (file_[end] - '0'), kLargestLineNumber + 1);
      }
      if (value <= kLargestLineNumber) {
        listed_.push_back({{at + 1, end}, static_cast<std::uint16_t>(value), tokens_.size() - 1});
        ++tokens_.back().listed_count;
      }
      at = end;
    }
  }

  void add_line(const WalkedLine& walked, Range whole, bool stored) {
    named_.set(walked.number);
    const std::size_t index = program_.lines.size();
    ProgramLine line;
    line.text = whole;
    // A line that begins with a blank has an empty field there: its number is read behind the
    // blanks, from its text.
    line.field = line_.field.empty() ? Range{whole.begin, whole.begin} : line_.field;
    line.written = walked.number_read;
    line.stored = walked.number;
    line.in_program = stored;
    const NumberPlace field = number_place(file_, line.field.begin, line.field.end);
    // A plus sign stays, as it changes nothing; a minus sign goes with the digits, as a new
    // number is not negative. A field without digits gives the empty place where they go.
    const bool plus = field.digits_begin > field.sign && file_[field.sign] == '+';
    line.number = {plus ? field.digits_begin : field.sign, field.digits_end};
    line.digits = {field.digits_begin, field.digits_end};
    if (line.field.empty()) {
      const NumberPlace read = number_place(file_, whole.begin, whole.end);
      line.digits = {read.digits_begin, read.digits_end};
      line.leading_blank = !line.digits.empty();
    }
    if (!stored) {
      program_.lines.push_back(line);
      return;
    }
    number_field(line, index);
    line.first_target = program_.targets.size();
    line.target_count = tokens_.size();
    for (ProgramTarget& target : tokens_) {
      target.line = index;
      target.first_listed += program_.listed.size();
      program_.targets.push_back(target);
    }
    for (ListedNumber& number : listed_) {
      number.target += line.first_target;
      program_.listed.push_back(number);
    }
    for (const Range& keyword : keywords_) keyword_in_name(keyword, index);
    for (TextRegion& region : regions_) {
      region.line = index;
      program_.regions.push_back(region);
    }
    program_.lines.push_back(line);
  }

  // The characters of the number field that are not stored: behind its digits, or the whole
  // field where it has none (the line is then line 0).
  void number_field(const ProgramLine& line, std::size_t index) {
    if (line.digits.empty()) {
      const Range range = line.field.empty() ? line.text : line.field;
      note({range, UnstoredKind::kNoNumber, index, line.stored, characters_in(file_, line.field)});
      return;
    }
    if (line.leading_blank) return;
    const Range rest{line.digits.end, line.field.end};
    const std::size_t count = characters_in(file_, rest);
    if (count > 0) note({rest, UnstoredKind::kFieldRest, index, line.stored, count});
  }

  void keyword_in_name(Range keyword, std::size_t index) {
    Range name = keyword;
    while (name.begin > line_.begin_byte && is_name_character(file_[name.begin - 1])) --name.begin;
    while (name.end < file_.size() && is_name_character(file_[name.end])) ++name.end;
    if (joins_short_names(keyword, name)) return;
    if (program_.keywords_in_names.size() < kMostListed) {
      program_.keywords_in_names.push_back({keyword, name, index});
    } else {
      unlisted(keyword.begin);
    }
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

  std::span<const std::uint8_t> file_;
  Program& program_;
  TextPlaces places_;
  Line line_;
  // The line's: a body holds fewer tokens than its bytes, and a refused line stops at the first
  // byte that does not fit.
  std::vector<ProgramTarget> tokens_;
  std::vector<ListedNumber> listed_;  // the line's, as few
  std::vector<Range> keywords_;       // the line's keywords behind a letter, as few
  std::vector<TextRegion> regions_;   // the line's strings and remarks, as few
  RegionFinder regions_found_{file_, regions_};
  std::int64_t token_read_ = 0;
  std::size_t behind_token_ = kNowhere;  // where the last number token's digits end, in the text
  Place place_;
  std::bitset<std::size_t{kLargestLineNumber} + 1> named_;  // the numbers of the lines so far
  std::size_t end_mark_ = kNowhere;                         // the Ctrl-Z, if any
  // Told ahead of the text they stand in; held up to the limit of the list.
  std::deque<Return> returns_;
  Run run_;  // the last run of carriage returns told
  std::size_t lost_return_at_ = kNowhere;
};

// --- Images -----------------------------------------------------------------------------------

// The model's listener of the decoder's walk: the records' numbers and tokens, and where the walk
// stopped.
class ImageReader {
 public:
  static constexpr bool kWalksBadChecksum = false;

  ImageReader(std::size_t size, Program& program) : size_(size), program_(program) {}

  void ssc_header(std::size_t size) { program_.image_begin = size; }
  void header(const ImageHeader& header, std::size_t /*held*/, HeaderField /*last*/) {
    program_.header = header;
    next_record_ = program_.image_begin + kHeaderSize;
  }
  void checksum(std::uint16_t /*computed*/) {}
  void record(std::size_t at, std::uint8_t /*length*/) {
    record_at_ = at;
    in_record_ = true;
  }
  void line_number(std::size_t at, std::uint16_t number) {
    ProgramLine line;
    line.text = {record_at_, std::min(size_, at + 2)};
    line.field = line.number = {at, at + 2};
    line.written = line.stored = number;
    line.first_target = program_.targets.size();
    program_.lines.push_back(line);
  }
  const std::uint8_t* body(const std::uint8_t* next, const std::uint8_t* end, std::size_t /*at*/) {
    return std::find_if(next, end, ends_run);
  }
  void number(std::size_t at, std::uint16_t value) {
    ProgramTarget target;
    target.digits = {at, at + kNumberTokenSize};
    target.number = {at + 1, at + kNumberTokenSize};
    target.written = target.value = value;
    target.line = program_.lines.size() - 1;
    program_.targets.push_back(target);
    ++program_.lines.back().target_count;
  }
  bool line_end(std::size_t at) {
    in_record_ = false;
    next_record_ = at + 1;
    program_.lines.back().text.end = at + 1;
    program_.used = at + 1 - program_.image_begin - kHeaderSize + 1;
    return true;
  }
  void end_marker(std::size_t /*at*/) {}
  void cut_short(std::size_t /*at*/) {}

  void finish(ImageOutcome outcome) {
    if (outcome == ImageOutcome::kComplete) return;
    const auto field = [&](HeaderField f) {
      const HeaderFieldPlace& place = place_of(f);
      return Range{std::min(size_, program_.image_begin + place.offset),
                   std::min(size_, program_.image_begin + place.end())};
    };
    Range range;
    std::int32_t line = kNoLine;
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
        range = {std::min(size_, program_.image_begin), size_};
        break;
      case ImageOutcome::kTruncated:
        // The record cut short, or where the next would begin.
        range = {in_record_ ? record_at_ : next_record_,
                 std::min(size_, program_.image_begin + kImageSize)};
        range.begin = std::min(range.begin, range.end);
        if (in_record_ && !program_.lines.empty() &&
            program_.lines.back().text.begin == record_at_) {
          line = program_.lines.back().stored;
        }
        break;
      case ImageOutcome::kComplete:
        break;
    }
    program_.refused = true;
    program_.refusal = {range, line, std::string(outcome_text(outcome, program_.header.version))};
  }

 private:
  static constexpr std::size_t kNumberTokenSize = 3;  // the token byte and its two bytes

  std::size_t size_;
  Program& program_;
  std::size_t next_record_ = 0;
  std::size_t record_at_ = 0;
  bool in_record_ = false;
};

}  // namespace

Program read_listing_program(std::span<const std::uint8_t> listing) {
  Program program;
  program.kind = FileKind::kListing;
  ListingReader reader(listing, program);
  MemoryInput bytes = MemoryInput::viewing(listing);
  DosTextReader text(bytes, &reader);
  walk_listing(text, reader);  // a read in memory does not fail
  reader.finish();
  resolve(program);
  return program;
}

Program read_image_program(std::span<const std::uint8_t> image) {
  Program program;
  program.kind = FileKind::kImage;
  ImageReader reader(image.size(), program);
  MemoryInput file = MemoryInput::viewing(image);
  reader.finish(walk_image(file, reader));
  resolve(program);
  return program;
}

Program read_program(std::span<const std::uint8_t> file, FileKind kind) {
  return kind == FileKind::kImage ? read_image_program(file) : read_listing_program(file);
}
