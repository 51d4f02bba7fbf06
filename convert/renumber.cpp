// Renumbering: a plan over the program model (program.h), the new numbers worked out for every
// line and target at once, then the edits that put them in place, so that a refusal produces
// nothing and the file that comes back differs from the one given by the edits alone.
#include "convert/renumber.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

#include "convert/breakdown.h"
#include "convert/program.h"
#include "image/header.h"
#include "platform/dos_text.h"

namespace {

// Refusals name this many lines at most, and count the rest.
constexpr std::size_t kNamedLines = 10;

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

Plan plan(const Program& program, const RenumberOptions& options) {
  Plan plan;
  if (options.step == 0) {
    plan.refusal = "Not renumbered: the step must be 1 or more.";
    return plan;
  }
  const std::vector<ProgramLine>& lines = program.lines;
  // The new number of the line that a target names, or -1 where it names none: the model gives
  // each target the first line with its number.
  const auto new_number = [&](std::int32_t names) -> std::int32_t {
    if (names == kNoLine) return -1;
    return static_cast<std::int32_t>(options.start +
                                     static_cast<std::size_t>(names) * options.step);
  };
  NamedList missing;
  for (const ProgramTarget& target : program.targets) {
    plan.targets.push_back(new_number(target.names));
    if (plan.targets.back() < 0) {
      missing.add("line " + number_text(lines[target.line].stored) + " names " +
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
  for (const ListedNumber& number : program.listed) {
    plan.listed.push_back(new_number(number.names));
    if (plan.listed.back() < 0) ++plan.listed_kept;
  }

  const std::size_t count = lines.size();
  if (count > 0 && options.start + (count - 1) * std::size_t{options.step} > kLargestLineNumber) {
    const std::size_t k =
        (kLargestLineNumber - options.start) / options.step + 1;  // the first past
    plan.refusal = "Not renumbered: line " + number_text(lines[k].stored) + ", line " +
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
  for (std::size_t i = 0; i < program.targets.size(); ++i) {
    const std::uint16_t value = program.targets[i].value;
    if (plan.targets[i] >= 0 || value < options.start) continue;
    const std::size_t k = (value - options.start) / std::size_t{options.step};
    if ((value - options.start) % options.step != 0 || k >= count) continue;
    moved.add("line " + number_text(lines[program.targets[i].line].stored) + " names " +
              number_text(value) + ", which would be the new number of line " +
              number_text(lines[k].stored));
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

// The result for a plan made, but for its edits and output.
RenumberResult renumbered(const Program& program, const Plan& plan,
                          const RenumberOptions& options) {
  RenumberResult result;
  for (std::size_t i = 0; i < program.lines.size(); ++i) {
    result.lines.push_back({program.lines[i].stored, plan.lines[i]});
  }
  result.message = program.lines.empty()
                       ? std::string("Nothing to renumber: the program has no lines.")
                       : "Renumbered " + count_of(program.lines.size(), "line") + " from " +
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

// The edit that gives the number at `place` of a listing the new value in decimal: the carriage
// returns among its old bytes follow the new digits, as the reader drops them anyway.
RenumberEdit listing_edit(std::span<const std::uint8_t> file, Range place, std::uint16_t value) {
  std::array<char, 8> digits{};
  char* const digits_end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  RenumberEdit edit{place.begin, place.end, std::string(digits.data(), digits_end)};
  for (std::size_t i = place.begin; i < place.end; ++i) {
    if (file[i] == kCarriageReturn) edit.text += static_cast<char>(kCarriageReturn);
  }
  return edit;
}

std::vector<RenumberEdit> listing_edits(const Program& program, std::span<const std::uint8_t> file,
                                        const Plan& plan) {
  std::vector<RenumberEdit> edits;
  // A number that keeps its value keeps its digits as they are written, so that renumbering
  // again changes nothing, even where a target left as it was now names a line.
  for (std::size_t i = 0; i < program.lines.size(); ++i) {
    const ProgramLine& line = program.lines[i];
    if (plan.lines[i] != line.stored)
      edits.push_back(listing_edit(file, line.number, plan.lines[i]));
    for (std::size_t t = line.first_target; t < line.first_target + line.target_count; ++t) {
      const std::int32_t to = plan.targets[t];
      if (to >= 0 && to != program.targets[t].value) {
        edits.push_back(
            listing_edit(file, program.targets[t].number, static_cast<std::uint16_t>(to)));
      }
    }
  }
  for (std::size_t i = 0; i < program.listed.size(); ++i) {
    const std::int32_t to = plan.listed[i];
    if (to >= 0 && to != program.listed[i].value) {
      edits.push_back(listing_edit(file, program.listed[i].digits, static_cast<std::uint16_t>(to)));
    }
  }
  sort_by_place(edits, [](const RenumberEdit& e) { return e.begin; });
  return edits;
}

// An image's edits: each number's two bytes, and the checksum, which follows the bytes it covers.
std::vector<RenumberEdit> image_edits(const Program& program, std::span<const std::uint8_t> file,
                                      const Plan& plan) {
  std::vector<RenumberEdit> edits;
  const std::size_t covered_begin = program.image_begin + kHeaderSize;
  const std::size_t covered_end = covered_begin + (program.header.length & kLengthMask);
  // The sum of those of `bytes`, at file offset `at`, that the checksum covers.
  const auto covered_sum = [&](std::size_t at, std::span<const std::uint8_t> bytes) {
    const std::size_t from = std::clamp(at, covered_begin, covered_end);
    const std::size_t to = std::clamp(at + bytes.size(), covered_begin, covered_end);
    return from < to ? checksum_of(bytes.subspan(from - at, to - from)) : std::uint16_t{0};
  };
  std::uint16_t checksum = program.header.checksum;
  const auto put = [&](Range place, std::uint16_t old_value, std::uint16_t value) {
    if (value == old_value) return;
    std::array<std::uint8_t, 2> bytes{};
    put_u16le(value, bytes.data());
    checksum = static_cast<std::uint16_t>(checksum -
                                          covered_sum(place.begin, file.subspan(place.begin, 2)) +
                                          covered_sum(place.begin, bytes));
    edits.push_back({place.begin, place.end, std::string(bytes.begin(), bytes.end())});
  };
  for (std::size_t i = 0; i < program.lines.size(); ++i) {
    const ProgramLine& line = program.lines[i];
    put(line.number, line.stored, plan.lines[i]);
    for (std::size_t t = line.first_target; t < line.first_target + line.target_count; ++t) {
      if (plan.targets[t] >= 0) {
        put(program.targets[t].number, program.targets[t].value,
            static_cast<std::uint16_t>(plan.targets[t]));
      }
    }
  }
  if (checksum != program.header.checksum) {
    const std::size_t at = program.image_begin + place_of(HeaderField::kChecksumField).offset;
    std::array<std::uint8_t, 2> bytes{};
    put_u16le(checksum, bytes.data());
    edits.insert(edits.begin(), {at, at + 2, std::string(bytes.begin(), bytes.end())});
  }
  return edits;
}

}  // namespace

std::vector<std::uint8_t> apply_edits(std::span<const std::uint8_t> file,
                                      const std::vector<RenumberEdit>& edits) {
  std::vector<std::uint8_t> out;
  std::size_t grows = 0;
  for (const RenumberEdit& edit : edits) grows += edit.text.size();
  out.reserve(file.size() + grows);
  std::size_t copied = 0;
  for (const RenumberEdit& edit : edits) {
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(copied),
               file.begin() + static_cast<std::ptrdiff_t>(edit.begin));
    out.insert(out.end(), edit.text.begin(), edit.text.end());
    copied = edit.end;
  }
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(copied), file.end());
  return out;
}

RenumberResult renumber_program(const Program& program, std::span<const std::uint8_t> file,
                                RenumberOptions options) {
  if (program.refused) return refused(program.refusal.message);
  const Plan changes = plan(program, options);
  if (!changes.refusal.empty()) return refused(changes.refusal);
  RenumberResult result = renumbered(program, changes, options);
  result.edits = program.kind == FileKind::kImage ? image_edits(program, file, changes)
                                                  : listing_edits(program, file, changes);
  result.output = apply_edits(file, result.edits);
  return result;
}

RenumberResult renumber_listing(std::span<const std::uint8_t> listing, RenumberOptions options) {
  return renumber_program(read_listing_program(listing), listing, options);
}

RenumberResult renumber_image(std::span<const std::uint8_t> image, RenumberOptions options) {
  return renumber_program(read_image_program(image), image, options);
}

RenumberResult renumber(std::span<const std::uint8_t> file, RenumberOptions options) {
  return renumber_program(read_program(file, detect_kind(file)), file, options);
}
