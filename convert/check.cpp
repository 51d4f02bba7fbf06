// The checks: functions over the program model (program.h), which one walk of the file's kind
// has found. Each diagnostic is worded from what the model says, the file's own bytes quoted;
// the list is kept in file order and bounded.
#include "convert/check.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <string>
#include <utility>

#include "convert/program.h"
#include "platform/dos_text.h"

namespace {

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

std::string wrapped_text(const char* what, std::int64_t read, std::uint16_t stored) {
  return std::string(what) + (read < 0 ? " is negative" : " is past 65535") + " and is stored as " +
         number_text(stored) + ", its low 16 bits.";
}

// The diagnostics of a program as they are found, then put in file order.
class Diagnostics {
 public:
  void add(DiagnosticKind kind, std::int32_t line, Range range, std::string message,
           std::int32_t target = -1) {
    list_.push_back({kind, kSeverityOf[static_cast<std::size_t>(kind)], line, range.begin,
                     range.end, std::move(message), target});
  }

  /// In file order, bounded, and a last diagnostic where some are not listed: from `unlisted`
  /// on (where the model stopped listing), or from the first left out here.
  std::vector<Diagnostic> finish(std::size_t unlisted) {
    sort_by_place(list_, [](const Diagnostic& d) { return d.begin; });
    if (list_.size() > kMaxDiagnostics) {
      unlisted = std::min(unlisted, list_[kMaxDiagnostics].begin);
      list_.resize(kMaxDiagnostics);
    }
    if (unlisted != kNoIndex) {
      add(DiagnosticKind::kMore, -1, {unlisted, unlisted},
          "Only the first " + number_text(kMaxDiagnostics) +
              " diagnostics are listed: more follow from here.");
    }
    return std::move(list_);
  }

 private:
  std::vector<Diagnostic> list_;
};

// The words of a check: the file's bytes to quote, and the model they are about.
class Checker {
 public:
  Checker(const Program& program, std::span<const std::uint8_t> file)
      : program_(program), file_(file) {}

  std::vector<Diagnostic> run() {
    std::bitset<std::size_t{kLargestLineNumber} + 1> stored;
    std::uint16_t last = 0;
    bool any = false;
    for (const ProgramLine& line : program_.lines) {
      if (!line.in_program) continue;
      lines(line, stored, any ? &last : nullptr);
      stored.set(line.stored);
      last = line.stored;
      any = true;
    }
    if (program_.refused) {
      const Refusal& refusal = program_.refusal;
      list_.add(DiagnosticKind::kRefused, refusal.line, refusal.range, refusal.message);
    }
    for (const Unstored& unstored : program_.unstored) this->unstored(unstored);
    for (const KeywordInName& found : program_.keywords_in_names) keyword_in_name(found);
    for (const ProgramTarget& target : program_.targets) {
      if (target.names != kNoLine) continue;
      const std::string text = number_text(target.value);
      std::string message = cause_of(target);
      message += message.empty() ? "There is no line " + text + " in the program."
                                 : ", and there is no line " + text + '.';
      list_.add(DiagnosticKind::kMissingTarget, line_of(target), target.digits, std::move(message),
                target.value);
    }
    return list_.finish(program_.unlisted_from);
  }

 private:
  std::int32_t line_of(const ProgramTarget& target) const {
    return program_.lines[target.line].stored;
  }

  // A stored line: its number against those before it, and its targets.
  void lines(const ProgramLine& line,
             const std::bitset<std::size_t{kLargestLineNumber} + 1>& stored,
             const std::uint16_t* last) {
    const std::string text = number_text(line.stored);
    const Range field = line.field.empty() ? line.text : line.field;
    if (stored[line.stored]) {
      list_.add(DiagnosticKind::kDuplicateLine, line.stored, field,
                "Line " + text + " is there already, earlier: both are stored, and a jump to " +
                    text + " goes to the first.");
    }
    if (last != nullptr && line.stored < *last) {
      list_.add(DiagnosticKind::kOutOfOrder, line.stored, field,
                "Line " + text + " comes after line " + number_text(*last) +
                    ": lines are stored in the order they come, not sorted.");
    }
    if (line.written < 0 || line.written > kLargestLineNumber) {
      list_.add(DiagnosticKind::kWrappedNumber, line.stored, field,
                wrapped_text("This line number", line.written, line.stored));
    }
    if (line.leading_blank) {
      const Range read{line.text.begin, line.digits.end};
      list_.add(DiagnosticKind::kLeadingBlank, line.stored, read,
                "This line begins with a blank: its number " + text +
                    " is read behind the blank, but its text begins at the blank, so " +
                    quoted_bytes(file_, read) + " is stored again at the start of line " + text +
                    "'s text.");
    }
    for (std::size_t t = line.first_target; t < line.first_target + line.target_count; ++t) {
      const ProgramTarget& target = program_.targets[t];
      if (target.written > kLargestLineNumber) {
        list_.add(DiagnosticKind::kWrappedNumber, line.stored, target.digits,
                  wrapped_text("This number", target.written, target.value), target.value);
      }
      const std::size_t count = target.dropped_characters;
      if (count > 0) {
        list_.add(DiagnosticKind::kDroppedText, line.stored, target.dropped,
                  "The " + count_of(count, "character") + ' ' +
                      quoted_bytes(file_, target.dropped) + " behind the number " +
                      number_text(target.value) + (count == 1 ? " is" : " are") +
                      " not stored: a line number takes everything up to the next blank.",
                  target.value);
      }
    }
  }

  void unstored(const Unstored& unstored) {
    const std::size_t count = unstored.count;
    const Range range = unstored.range;
    switch (unstored.kind) {
      case UnstoredKind::kCarriageReturns:
        list_.add(DiagnosticKind::kCarriageReturn, unstored.number, range,
                  count_of(count, "carriage return") +
                      " inside the line: dropped, so what follows stays on this line.");
        break;
      case UnstoredKind::kFieldRest:
        list_.add(DiagnosticKind::kDroppedText, unstored.number, range,
                  "The " + count_of(count, "character") + ' ' + quoted_bytes(file_, range) +
                      " behind the line number " + number_text(unstored.number) +
                      (count == 1 ? " is" : " are") +
                      " not stored: the line number takes everything up to the first blank.");
        break;
      case UnstoredKind::kNoNumber:
        list_.add(DiagnosticKind::kNoLineNumber, unstored.number, range,
                  program_.lines[unstored.line].field.empty()
                      ? std::string("This line begins with no number: it is stored as line 0.")
                      : "This line begins with no number: it is stored as line 0, without " +
                            quoted_bytes(file_, range) +
                            ", which stands where its number belongs.");
        break;
      case UnstoredKind::kLeftOut:
        list_.add(DiagnosticKind::kLeftOut, unstored.number, range,
                  "Left out: the line has no text behind its number and a blank.");
        break;
      case UnstoredKind::kAfterEndMark:
        list_.add(DiagnosticKind::kAfterEndMark, -1, range,
                  "The listing ends at this Ctrl-Z: the " + count_of(count, "line") +
                      " behind it " + (count == 1 ? "is" : "are") + " not stored.");
        break;
      case UnstoredKind::kByteOrderMark:
        break;  // the mark a text editor may write: nothing of the program is lost
    }
  }

  // "The name "diff" holds the keyword "if": it is stored as "d", "if", "f", ...".
  void keyword_in_name(const KeywordInName& found) {
    const Range name = found.name;
    const Range keyword = found.keyword;
    const std::string word = quoted_bytes(file_, keyword);
    list_.add(DiagnosticKind::kKeywordInName, program_.lines[found.line].stored, keyword,
              "The name " + quoted_bytes(file_, name) + " holds the keyword " + word +
                  ": it is stored as " + quoted_bytes(file_, {name.begin, keyword.begin}) + ", " +
                  word + ", " + quoted_bytes(file_, {keyword.end, name.end}) +
                  ", and the machine reads the " + word + '.');
  }

  // How a target came to be where the user may not have meant one: its digits inside a name,
  // in a string literal or a remark, or behind text that an earlier target took. Empty for one
  // written as a line number.
  std::string cause_of(const ProgramTarget& target) const {
    const Range name = target.name;
    const bool in_name = !name.empty();
    const bool in_text = target.standing != Standing::kCode;
    if (!in_name && !in_text && target.swallowed.empty()) return {};  // as most targets are
    const std::string keyword = quoted_bytes(file_, target.keyword);
    const std::string digits = quoted_bytes(file_, target.digits);
    const std::string jump = "a jump to line " + number_text(target.value);
    if (in_text) {
      return "This number " + digits + " stands in a " +
             (target.standing == Standing::kRemark ? "remark" : "string literal") +
             ", but the keyword " + keyword +
             " before it takes it as a line number all the same: the line holds " + jump;
    }
    const Range written{name.begin,
                        target.dropped_characters > 0 ? target.dropped.end : target.digits.end};
    std::string cause =
        "The keyword " + keyword + (target.swallowed.empty() ? "" : " still") + " takes the " +
        digits +
        (in_name ? " of " + quoted_bytes(file_, {name.begin, target.digits.end}) : std::string()) +
        " as a line number";
    if (!target.swallowed.empty()) {
      cause += ", as " + quoted_bytes(file_, target.swallowed) +
               " behind its first number was not read, so that it is still the last keyword";
    }
    return cause + ": " + quoted_bytes(file_, written) + " is stored as " + jump;
  }

  const Program& program_;
  std::span<const std::uint8_t> file_;
  Diagnostics list_;
};

}  // namespace

CheckResult check_program(const Program& program, std::span<const std::uint8_t> file) {
  return {program.kind, Checker(program, file).run()};
}

CheckResult check_listing(std::span<const std::uint8_t> listing) {
  return check_program(read_listing_program(listing), listing);
}

CheckResult check_image(std::span<const std::uint8_t> image) {
  return check_program(read_image_program(image), image);
}

CheckResult check(std::span<const std::uint8_t> file) {
  return check_program(read_program(file, detect_kind(file)), file);
}
