// Renumbering: the walk of the file's kind finds where its line numbers and number tokens lie,
// the new numbers are worked out for all of them at once, and only then is the file copied with
// them in place, so that a refusal produces nothing.
#include "convert/renumber.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "convert/breakdown.h"
#include "convert/image_walk.h"
#include "convert/listing_walk.h"
#include "image/header.h"
#include "platform/dos_text.h"
#include "platform/memory_stream.h"

namespace {

constexpr std::int64_t kLargestNumber = std::numeric_limits<std::uint16_t>::max();
// Refusals name this many lines at most, and count the rest.
constexpr std::size_t kNamedLines = 10;

struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// A number token: where it lies, the value stored, and the line it stands in (an index into the
// lines).
struct Target {
  Range place;
  std::uint16_t value = 0;
  std::size_t line = 0;
};

// A stored line: where its number lies, and the number stored.
struct NumberedLine {
  Range place;
  std::uint16_t number = 0;
};

// What the walk of either kind finds.
struct Found {
  std::vector<NumberedLine> lines;  // bounded by the program's bytes, as are the targets
  std::vector<Target> targets;
  // In a listing, the numbers of a list separated by commas directly behind a number token
  // (ON I GOTO 111,112,113): the encoder stores the first, as the token, and drops the text
  // behind it, but the listing names lines by them all.
  std::vector<Target> listed;
  std::string refusal;  // the conversion's message where it refuses the file
};

std::string number_text(std::int64_t n) { return std::to_string(n); }

std::string count_of(std::size_t n, const char* what) {
  return number_text(static_cast<std::int64_t>(n)) + ' ' + what + (n == 1 ? "" : "s");
}

// The new numbers, for every line, every target and every listed number (-1: left as it is),
// or the refusal.
struct Plan {
  std::vector<std::uint16_t> lines;
  std::vector<std::int32_t> targets;
  std::vector<std::int32_t> listed;
  std::size_t kept = 0;         // targets that name no line, left as they are
  std::size_t listed_kept = 0;  // listed numbers that name no line, left as they are
  std::string refusal;
};

// Names up to kNamedLines items of a list as they come, and counts the rest.
class NamedList {
 public:
  void add(const std::string& item) {
    if (++count_ <= kNamedLines) text_ += (count_ == 1 ? "" : ", ") + item;
  }
  std::size_t count() const { return count_; }
  std::string text() const {
    if (count_ <= kNamedLines) return text_;
    return text_ + ", and " + number_text(static_cast<std::int64_t>(count_ - kNamedLines)) +
           " more";
  }

 private:
  std::size_t count_ = 0;
  std::string text_;
};

Plan plan(const Found& found, const RenumberOptions& options) {
  Plan plan;
  if (options.step == 0) {
    plan.refusal = "Not renumbered: the step must be 1 or more.";
    return plan;
  }
  // The first line with each number, found by a search over the numbers sorted.
  std::vector<std::pair<std::uint16_t, std::size_t>> first;
  first.reserve(found.lines.size());
  for (std::size_t i = 0; i < found.lines.size(); ++i) first.emplace_back(found.lines[i].number, i);
  std::stable_sort(first.begin(), first.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  // The new number of the line that `value` names, or -1 where it names none.
  const auto new_number = [&](std::uint16_t value) -> std::int32_t {
    const auto at =
        std::lower_bound(first.begin(), first.end(), value,
                         [](const auto& entry, std::uint16_t v) { return entry.first < v; });
    if (at == first.end() || at->first != value) return -1;
    return static_cast<std::int32_t>(options.start + at->second * options.step);
  };
  NamedList missing;
  for (const Target& target : found.targets) {
    plan.targets.push_back(new_number(target.value));
    if (plan.targets.back() < 0) {
      missing.add("line " + number_text(found.lines[target.line].number) + " names " +
                  number_text(target.value));
    }
  }
  plan.kept = missing.count();
  if (missing.count() > 0 && !options.keep_missing) {
    plan.refusal = "Not renumbered: " + count_of(missing.count(), "target") +
                   (missing.count() == 1 ? " names" : " name") +
                   " no line of the program: " + missing.text() + '.';
    return plan;
  }
  for (const Target& number : found.listed) {
    plan.listed.push_back(new_number(number.value));
    if (plan.listed.back() < 0) ++plan.listed_kept;
  }

  const std::size_t count = found.lines.size();
  if (count > 0 && options.start + (count - 1) * std::size_t{options.step} > kLargestNumber) {
    const std::size_t k = (kLargestNumber - options.start) / options.step + 1;  // the first past
    plan.refusal = "Not renumbered: line " + number_text(found.lines[k].number) + ", line " +
                   number_text(static_cast<std::int64_t>(k + 1)) + " of " +
                   number_text(static_cast<std::int64_t>(count)) + ", would be numbered " +
                   number_text(static_cast<std::int64_t>(options.start + k * options.step)) +
                   ", past 65535.";
    return plan;
  }
  for (std::size_t i = 0; i < count; ++i) {
    plan.lines.push_back(static_cast<std::uint16_t>(options.start + i * options.step));
  }
  // A target kept as it was must not come to name a line of the renumbered program: the jump
  // to no line would become a jump to that one.
  NamedList moved;
  for (std::size_t i = 0; i < found.targets.size(); ++i) {
    const std::uint16_t value = found.targets[i].value;
    if (plan.targets[i] >= 0 || value < options.start) continue;
    const std::size_t k = (value - options.start) / std::size_t{options.step};
    if ((value - options.start) % options.step != 0 || k >= count) continue;
    moved.add("line " + number_text(found.lines[found.targets[i].line].number) + " names " +
              number_text(value) + ", which would be the new number of line " +
              number_text(found.lines[k].number));
  }
  if (moved.count() > 0) {
    plan.refusal = "Not renumbered: " + count_of(moved.count(), "target") + " that " +
                   (moved.count() == 1 ? "names" : "name") +
                   " no line would then name one, and the jump would go there: " + moved.text() +
                   ". Choose another first number or step.";
  }
  return plan;
}

RenumberResult refused(std::string message) {
  RenumberResult result;
  result.status = kNotRenumbered;
  result.message = std::move(message);
  return result;
}

// The result for a plan made, its output given.
RenumberResult renumbered(const Found& found, const Plan& plan, const RenumberOptions& options,
                          std::vector<std::uint8_t> output) {
  RenumberResult result;
  result.output = std::move(output);
  for (std::size_t i = 0; i < found.lines.size(); ++i) {
    result.lines.push_back({found.lines[i].number, plan.lines[i]});
  }
  result.message = found.lines.empty()
                       ? std::string("Nothing to renumber: the program has no lines.")
                       : "Renumbered " + count_of(found.lines.size(), "line") + " from " +
                             number_text(options.start) + " by " + number_text(options.step) + '.';
  if (plan.kept > 0) {
    result.message += ' ' + count_of(plan.kept, "target") +
                      (plan.kept == 1 ? " that names no line left as it was."
                                      : " that name no line left as they were.");
  }
  const std::size_t listed_changed = plan.listed.size() - plan.listed_kept;
  if (listed_changed > 0) {
    result.message += ' ' + count_of(listed_changed, "number") +
                      " listed behind a jump's first (which the image does not store) " +
                      (listed_changed == 1 ? "changes" : "change") + " to match.";
  }
  if (plan.listed_kept > 0) {
    result.message += ' ' + count_of(plan.listed_kept, "number") +
                      " listed behind a jump's first " +
                      (plan.listed_kept == 1 ? "names no line, left as it was."
                                             : "name no line, left as they were.");
  }
  return result;
}

// --- Listings ---------------------------------------------------------------------------------

// The listener of the encoder's walk: where each stored line's number field and each number
// token's digits lie in the file.
class ListingNumbers final : public DropListener {
 public:
  static constexpr bool kReadsEveryLine = false;

  ListingNumbers(std::span<const std::uint8_t> file, Found& found) : file_(file), found_(found) {}

  void dropped(std::size_t begin, std::size_t end, DroppedBytes /*what*/) override {
    places_.dropped(begin, std::min(end, file_.size()));  // a Ctrl-Z's tail: to the end
  }
  void line_begins(std::size_t /*at*/) {
    tokens_.clear();
    listed_.clear();
  }
  void span(ListingSpanKind kind, std::size_t begin, std::size_t end, std::uint16_t value) {
    if (kind == ListingSpanKind::kLineNumber) {
      field_ = bytes(begin, end);
    } else if (kind == ListingSpanKind::kNumber) {
      tokens_.push_back({bytes(begin, end), value, found_.lines.size()});
    } else if (kind == ListingSpanKind::kDropped && behind_token_ == begin && begin < end) {
      list_behind_token(bytes(begin, end));
    }
    behind_token_ = kind == ListingSpanKind::kNumber ? end : kNowhere;
  }
  bool line_ends(const WalkedLine& walked) {
    switch (walked.outcome) {
      case LineOutcome::kStored:
        found_.lines.push_back({field_, walked.number});
        found_.targets.insert(found_.targets.end(), tokens_.begin(), tokens_.end());
        found_.listed.insert(found_.listed.end(), listed_.begin(), listed_.end());
        return true;
      case LineOutcome::kLeftOut:
      case LineOutcome::kNotRead:
        return true;
      case LineOutcome::kTooLong:
      case LineOutcome::kUnstorable:
      case LineOutcome::kProgramFull:
        break;
    }
    found_.refusal = std::string(refusal_text(walked.outcome, walked.number));
    return false;
  }

 private:
  Range bytes(std::size_t begin, std::size_t end) {
    const std::size_t first = places_.byte_offset(begin);
    return {first, begin < end ? places_.byte_offset(end - 1) + 1 : first};
  }

  // The numbers of ",111,112" at the start of the text dropped behind a token's digits, as
  // far as each comma is followed by digits alone; a number past 65535 names no line.
  void list_behind_token(Range dropped) {
    using tokenizer_detail::is_digit;
    std::size_t at = dropped.begin;
    dropped.end = std::min(dropped.end, file_.size());
    while (at < dropped.end && dropped.end - at > 1 && file_[at] == ',' &&
           is_digit(static_cast<char>(file_[at + 1]))) {
      std::size_t end = at + 1;
      std::int64_t value = 0;
      for (; end < dropped.end && is_digit(static_cast<char>(file_[end])); ++end) {
        value = std::min(value * 10 + (file_[end] - '0'), kLargestNumber + 1);
      }
      if (value <= kLargestNumber) {
        listed_.push_back({{at + 1, end}, static_cast<std::uint16_t>(value), found_.lines.size()});
      }
      at = end;
    }
  }

  static constexpr std::size_t kNowhere = std::numeric_limits<std::size_t>::max();

  std::span<const std::uint8_t> file_;
  Found& found_;
  TextPlaces places_;
  Range field_;
  std::vector<Target> tokens_;           // the line's: fewer than its body bytes
  std::vector<Target> listed_;           // the line's, as few
  std::size_t behind_token_ = kNowhere;  // where the last number token's digits end, in the text
};

// The bytes of a line number that renumbering replaces: its digits, with a minus sign before
// them, where the encoder reads them in the number field (number_place()); the carriage returns
// among them are dropped as it reads. A plus sign stays, as it changes nothing; a minus sign
// goes with the digits, as the new number is not negative. A field without digits gives the
// empty place where digits go: in front of what follows the white space and sign, which the
// number then ends at, so that the text stays the same.
Range digits_place(std::span<const std::uint8_t> file, Range field) {
  const NumberPlace place = number_place(file, field.begin, field.end);
  const bool plus = place.digits_begin > place.sign && file[place.sign] == '+';
  return {plus ? place.digits_begin : place.sign, place.digits_end};
}

// Copies `file` with each place's bytes given the new number in decimal, the carriage returns
// among them kept behind it. The places come in file order.
std::vector<std::uint8_t> rewrite(std::span<const std::uint8_t> file,
                                  const std::vector<std::pair<Range, std::uint16_t>>& edits) {
  std::vector<std::uint8_t> out;
  out.reserve(file.size() + edits.size() * 5);
  std::size_t copied = 0;
  for (const auto& [place, number] : edits) {
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(copied),
               file.begin() + static_cast<std::ptrdiff_t>(place.begin));
    std::array<char, 8> digits{};
    char* const digits_end =
        std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    out.insert(out.end(), digits.data(), digits_end);
    for (std::size_t i = place.begin; i < place.end; ++i) {
      if (file[i] == kCarriageReturn) out.push_back(kCarriageReturn);
    }
    copied = place.end;
  }
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(copied), file.end());
  return out;
}

// --- Images -----------------------------------------------------------------------------------

// The listener of the decoder's walk: where each record's line number and each number token's
// two bytes lie.
class ImageNumbers {
 public:
  static constexpr bool kWalksBadChecksum = false;

  explicit ImageNumbers(Found& found) : found_(found) {}

  void ssc_header(std::size_t size) { image_begin_ = size; }
  void header(const ImageHeader& header, std::size_t /*held*/, HeaderField /*last*/) {
    header_ = header;
  }
  void checksum(std::uint16_t /*computed*/) {}
  void record(std::size_t /*at*/, std::uint8_t /*length*/) {}
  void line_number(std::size_t at, std::uint16_t number) {
    found_.lines.push_back({{at, at + 2}, number});
  }
  const std::uint8_t* body(const std::uint8_t* next, const std::uint8_t* end, std::size_t /*at*/) {
    return std::find_if(next, end, ends_run);
  }
  void number(std::size_t at, std::uint16_t value) {
    found_.targets.push_back({{at + 1, at + 3}, value, found_.lines.size() - 1});
  }
  bool line_end(std::size_t /*at*/) { return true; }
  void end_marker(std::size_t /*at*/) {}
  void cut_short(std::size_t /*at*/) {}

  std::size_t image_begin() const { return image_begin_; }
  const ImageHeader& image_header() const { return header_; }

 private:
  Found& found_;
  std::size_t image_begin_ = 0;
  ImageHeader header_{};
};

}  // namespace

RenumberResult renumber_listing(std::span<const std::uint8_t> listing, RenumberOptions options) {
  Found found;
  ListingNumbers numbers(listing, found);
  MemoryInput bytes = MemoryInput::viewing(listing);
  DosTextReader text(bytes, &numbers);
  walk_listing(text, numbers);  // a read in memory does not fail
  if (!found.refusal.empty()) return refused(found.refusal);
  const Plan changes = plan(found, options);
  if (!changes.refusal.empty()) return refused(changes.refusal);

  std::vector<std::pair<Range, std::uint16_t>> edits;
  edits.reserve(found.lines.size() + found.targets.size());
  std::size_t next_target = 0;
  // A number that keeps its value keeps its digits as they are written, so that renumbering
  // again changes nothing, even where a target left as it was now names a line.
  for (std::size_t i = 0; i < found.lines.size(); ++i) {
    if (changes.lines[i] != found.lines[i].number) {
      edits.emplace_back(digits_place(listing, found.lines[i].place), changes.lines[i]);
    }
    for (; next_target < found.targets.size() && found.targets[next_target].line == i;
         ++next_target) {
      const Target& target = found.targets[next_target];
      const std::int32_t to = changes.targets[next_target];
      if (to >= 0 && to != target.value) {
        edits.emplace_back(target.place, static_cast<std::uint16_t>(to));
      }
    }
  }
  for (std::size_t i = 0; i < found.listed.size(); ++i) {
    const std::int32_t to = changes.listed[i];
    if (to >= 0 && to != found.listed[i].value) {
      edits.emplace_back(found.listed[i].place, static_cast<std::uint16_t>(to));
    }
  }
  std::sort(edits.begin(), edits.end(),
            [](const auto& a, const auto& b) { return a.first.begin < b.first.begin; });
  return renumbered(found, changes, options, rewrite(listing, edits));
}

RenumberResult renumber_image(std::span<const std::uint8_t> image, RenumberOptions options) {
  Found found;
  ImageNumbers numbers(found);
  MemoryInput file = MemoryInput::viewing(image);
  const ImageOutcome outcome = walk_image(file, numbers);
  if (outcome != ImageOutcome::kComplete) {
    return refused(std::string(outcome_text(outcome, numbers.image_header().version)));
  }
  const Plan changes = plan(found, options);
  if (!changes.refusal.empty()) return refused(changes.refusal);

  // The checksum follows the bytes it covers, as the decoder sums them.
  std::vector<std::uint8_t> out(image.begin(), image.end());
  const std::size_t covered_begin = numbers.image_begin() + kHeaderSize;
  const std::size_t covered_end = covered_begin + (numbers.image_header().length & kLengthMask);
  std::uint16_t checksum = numbers.image_header().checksum;
  const auto covered = [&](std::size_t i) { return i >= covered_begin && i < covered_end; };
  const auto put = [&](Range place, std::uint16_t value) {
    for (std::size_t i = place.begin; i < place.end; ++i) {
      if (covered(i)) checksum = static_cast<std::uint16_t>(checksum - out[i]);
    }
    put_u16le(value, &out[place.begin]);
    for (std::size_t i = place.begin; i < place.end; ++i) {
      if (covered(i)) checksum = static_cast<std::uint16_t>(checksum + out[i]);
    }
  };
  for (std::size_t i = 0; i < found.lines.size(); ++i) put(found.lines[i].place, changes.lines[i]);
  for (std::size_t i = 0; i < found.targets.size(); ++i) {
    if (changes.targets[i] >= 0) {
      put(found.targets[i].place, static_cast<std::uint16_t>(changes.targets[i]));
    }
  }
  const HeaderFieldPlace& field = place_of(HeaderField::kChecksumField);
  put_u16le(checksum, &out[numbers.image_begin() + field.offset]);
  return renumbered(found, changes, options, std::move(out));
}

RenumberResult renumber(std::span<const std::uint8_t> file, RenumberOptions options) {
  return detect_kind(file) == FileKind::kImage ? renumber_image(file, options)
                                               : renumber_listing(file, options);
}
