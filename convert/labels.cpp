#include "convert/labels.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "convert/check.h"
#include "convert/convert.h"
#include "convert/renumber.h"
#include "platform/dos_text.h"

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr bool is_letter(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
constexpr bool is_name_start(std::uint8_t c) { return is_letter(c) || c == '_'; }
constexpr bool is_name_char(std::uint8_t c) { return is_name_start(c) || is_digit(c); }
constexpr bool is_indent(std::uint8_t c) { return c == ' ' || c == '\t'; }
constexpr std::string_view kZeroStep = "The step is 0: every line would get the same number.";

// A name as it is compared: in lower case, as keywords are read.
std::string folded(Bytes bytes) {
  std::string name(bytes.size(), '\0');
  std::transform(bytes.begin(), bytes.end(), name.begin(),
                 [](std::uint8_t c) { return tokenizer_detail::lower_case(static_cast<char>(c)); });
  return name;
}

std::string text_of(Bytes bytes) { return {bytes.begin(), bytes.end()}; }

/// A row of a listing: its text [begin, end) and its line end up to `next`.
struct Row {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

/// Where the rows of `file` begin (behind a byte-order mark) and end (at a Ctrl-Z).
struct Rows {
  std::size_t begin = 0;
  std::size_t end = 0;
};

Rows rows_of(Bytes file) {
  Rows rows;
  if (file.size() >= 3 && std::equal(kByteOrderMark.begin(), kByteOrderMark.end(), file.begin())) {
    rows.begin = 3;
  }
  const std::uint8_t* const data = file.data();
  rows.end =
      static_cast<std::size_t>(std::find(data + rows.begin, data + file.size(), kCtrlZ) - data);
  return rows;
}

/// The row that begins at `at`, before `end`.
Row row_at(Bytes file, std::size_t at, std::size_t end) {
  const std::uint8_t* const data = file.data();
  Row row{at, static_cast<std::size_t>(std::find(data + at, data + end, '\n') - data), 0};
  row.next = row.end == end ? end : row.end + 1;
  if (row.end > row.begin && file[row.end - 1] == '\r') --row.end;
  return row;
}

bool blank_between(Bytes file, std::size_t from, std::size_t to) {
  return std::all_of(file.begin() + static_cast<std::ptrdiff_t>(from),
                     file.begin() + static_cast<std::ptrdiff_t>(to),
                     [](std::uint8_t c) { return is_indent(c) || c == '\r'; });
}

std::size_t skip_indent(Bytes file, std::size_t at, std::size_t end) {
  while (at < end && is_indent(file[at])) ++at;
  return at;
}

/// The end of the name of an `@name` at `at`, or `at` where none begins there.
std::size_t name_end(Bytes file, std::size_t at, std::size_t end) {
  if (at + 1 >= end || file[at] != '@' || !is_name_start(file[at + 1])) return at;
  std::size_t to = at + 2;
  while (to < end && is_name_char(file[to])) ++to;
  return to;
}

/// The end of a label definition `@name:` at `at`, or `at` where none is there.
std::size_t definition_end(Bytes file, std::size_t at, std::size_t end) {
  const std::size_t name = name_end(file, at, end);
  return name != at && name < end && file[name] == ':' ? name + 1 : at;
}

std::string where(std::size_t row, std::size_t column) {
  return "Row " + std::to_string(row) + ", column " + std::to_string(column) + ": ";
}

/// The numbered listing as it is put together, with where each piece comes from.
class NumberedWriter {
 public:
  NumberedWriter(Bytes labelled, NumberResult& result) : labelled_(labelled), result_(result) {}

  void copy(std::size_t from, std::size_t to) {
    if (from == to) return;
    auto& pieces = result_.pieces;
    if (!pieces.empty() && pieces.back().copied && pieces.back().from.end == from) {
      pieces.back().from.end = to;
    } else {
      pieces.push_back({result_.numbered.size(), {from, to}, true});
    }
    result_.numbered.insert(result_.numbered.end(),
                            labelled_.begin() + static_cast<std::ptrdiff_t>(from),
                            labelled_.begin() + static_cast<std::ptrdiff_t>(to));
  }

  /// `text` in place of the labelled bytes `from`; the numbered listing's bytes it takes.
  Range put(std::string_view text, Range from) {
    const Range at{result_.numbered.size(), result_.numbered.size() + text.size()};
    result_.pieces.push_back({at.begin, from, false});
    result_.numbered.insert(result_.numbered.end(), text.begin(), text.end());
    return at;
  }

 private:
  Bytes labelled_;
  NumberResult& result_;
};

/// A statement row of the labelled listing, as the first pass finds it.
struct StatementRow {
  Row row;
  std::size_t text = 0;  // where what goes into the numbered listing begins
  std::uint16_t number = 0;
  bool numbered = false;  // it gets a number; else it keeps the one it begins with
};

/// An `@name` inside a statement row, as written and as put into the numbered listing.
struct Candidate {
  Range written;
  Range put;
  std::size_t label = kNoIndex;  // in NumberResult::labels, or kNoIndex for a name not defined
  bool used = false;
};

class Numbering {
 public:
  Numbering(Bytes labelled, NumberOptions options, NumberResult& result)
      : labelled_(labelled), options_(options), result_(result) {}

  void run() {
    if (options_.step == 0) {
      error(LabelErrorKind::kZeroStep, {0, 0}, std::string(kZeroStep));
      place_errors();
      return;
    }
    const Rows rows = rows_of(labelled_);
    read_rows(rows);
    // The candidates first put in as numbers, then those the encoder does not take as line
    // numbers written back as they were.
    write(rows, false);
    find_uses(read_listing_program(result_.numbered));
    write(rows, true);
    confirm_uses(read_listing_program(result_.numbered));
    sort_by_place(result_.errors, [](const LabelError& e) { return e.range.begin; });
    place_errors();
  }

 private:
  // Each error's row and column, in one pass over the listing: the errors are in file order.
  void place_errors() {
    const std::uint8_t* const data = labelled_.data();
    std::size_t row = 1;
    std::size_t row_start = 0;
    for (LabelError& e : result_.errors) {
      for (const std::uint8_t* feed; (feed = std::find(data + row_start, data + e.range.begin,
                                                       '\n')) != data + e.range.begin;) {
        row_start = static_cast<std::size_t>(feed - data) + 1;
        ++row;
      }
      e.row = row;
      e.column = e.range.begin - row_start + 1;
    }
  }

  void error(LabelErrorKind kind, Range range, std::string message) {
    if (result_.errors.size() >= kMostListed) return;
    result_.errors.push_back({kind, range, 0, 0, std::move(message)});
  }

  // The label `@name` at `at` (the colon behind it left out) on `row`, which begins at
  // `row_begin`, waiting for the line it names.
  void define(Range at, std::size_t row, std::size_t row_begin) {
    const Bytes name = labelled_.subspan(at.begin + 1, at.end - at.begin - 1);
    const auto [found, fresh] = index_.try_emplace(folded(name), result_.labels.size());
    if (!fresh) {
      if (result_.errors.size() >= kMostListed) return;
      const auto [first_row, first_column] = defined_at_[found->second];
      error(LabelErrorKind::kTwice, at,
            "The label \"@" + text_of(name) + "\" is defined a second time; the first, at row " +
                std::to_string(first_row) + ", column " + std::to_string(first_column) +
                ", is the one jumps go to.");
      return;
    }
    result_.labels.push_back({text_of(name), 0, at, 0});
    defined_at_.emplace_back(row, at.begin - row_begin + 1);
    pending_.push_back(found->second);
  }

  // The encoder leaves out a line with no text behind its number field (up to the first blank)
  // and the blanks behind it; carriage returns are dropped wherever they stand.
  bool left_out(std::size_t field, std::size_t end) const {
    const std::uint8_t* const data = labelled_.data();
    const std::uint8_t* at = std::find(data + field, data + end, ' ');
    while (at != data + end && (*at == ' ' || *at == '\r')) ++at;
    return at == data + end;
  }

  void read_rows(Rows rows) {
    std::int64_t last = -1;  // the last line's number
    bool past_limit = false;
    std::size_t row_number = 0;
    for (std::size_t at = rows.begin; at < rows.end;) {
      const Row row = row_at(labelled_, at, rows.end);
      at = row.next;
      ++row_number;
      std::size_t text = skip_indent(labelled_, row.begin, row.end);
      bool defines = false;
      for (std::size_t end; (end = definition_end(labelled_, text, row.end)) != text;) {
        define({text, end - 1}, row_number, row.begin);
        defines = true;
        text = skip_indent(labelled_, end, row.end);
      }
      if (blank_between(labelled_, text, row.end)) continue;  // a blank row, or labels alone

      StatementRow statement{row, defines ? text : row.begin, 0, !is_digit(labelled_[text])};
      std::int64_t number = 0;
      if (statement.numbered) {
        number = last < 0 ? options_.start : last + options_.step;
        if (number > kLargestLineNumber) {
          if (!past_limit) {
            error(LabelErrorKind::kPastLimit, {text, text},
                  "This line would be numbered " + std::to_string(number) +
                      ", past 65535, the largest line number: give a line before it a lower "
                      "number, or number with a smaller start or step.");
          }
          past_limit = true;
          number = kLargestLineNumber;
        }
        statement.text = text;
      } else {
        std::size_t end = text;
        while (end < row.end && is_digit(labelled_[end])) {
          number =
              std::min<std::int64_t>(number * 10 + (labelled_[end] - '0'), kLargestLineNumber + 1);
          ++end;
        }
        if (left_out(text, row.end)) {
          // A number with nothing behind it: the encoder leaves the line out, and so numbering
          // goes on from the line before it.
          statements_.push_back(statement);
          continue;
        }
        if (number > kLargestLineNumber) {
          error(LabelErrorKind::kPastLimit, {text, end},
                "The line number " + text_of(labelled_.subspan(text, end - text)) +
                    " is past 65535, the largest line number.");
          number = kLargestLineNumber;
        } else if (number <= last) {
          error(LabelErrorKind::kOutOfOrder, {text, end},
                "The line number " + std::to_string(number) + " is not above " +
                    std::to_string(last) +
                    ", the number of the line before it: lines are numbered in the order they "
                    "come, so give this one a higher number or leave it out.");
        }
      }
      statement.number = static_cast<std::uint16_t>(number);
      last = std::max(last, number);
      for (const std::size_t label : pending_) result_.labels[label].number = statement.number;
      pending_.clear();
      result_.lines.push_back({row_number, statement.number});
      statements_.push_back(statement);
    }
    for (const std::size_t label : pending_) {
      error(LabelErrorKind::kNamesNoLine, result_.labels[label].range,
            "The label \"@" + result_.labels[label].name +
                "\" names no line: no statement follows it.");
    }
  }

  // Puts the numbered listing together; `final` writes back the candidates that are not used.
  void write(Rows rows, bool final) {
    result_.numbered.clear();
    result_.pieces.clear();
    NumberedWriter out(labelled_, result_);
    out.copy(0, rows.begin);
    std::size_t candidate = 0;
    for (const StatementRow& statement : statements_) {
      if (statement.numbered) {
        out.put(std::to_string(statement.number) + ' ', {statement.text, statement.text});
      }
      std::size_t from = statement.text;
      for (std::size_t at = from; at < statement.row.end; ++at) {
        const std::size_t end = name_end(labelled_, at, statement.row.end);
        if (end == at) continue;
        if (!final) {
          const auto found = index_.find(folded(labelled_.subspan(at + 1, end - at - 1)));
          candidates_.push_back({{at, end}, {}, found == index_.end() ? kNoIndex : found->second});
        }
        Candidate& c = candidates_[candidate++];
        if (!final || c.used) {
          out.copy(from, at);
          const std::uint16_t number = c.label == kNoIndex ? 0 : result_.labels[c.label].number;
          c.put = out.put(std::to_string(number), c.written);
          from = end;
        }
        at = end - 1;
      }
      out.copy(from, statement.row.next);
    }
    out.copy(rows.end, labelled_.size());
  }

  // The candidates that the encoder reads as line numbers: a number token's digits outside
  // strings and remarks, or a number listed behind one.
  std::vector<std::size_t> line_number_places(const Program& program) const {
    std::vector<std::size_t> places;
    for (const ProgramTarget& target : program.targets) {
      if (target.standing != Standing::kCode) continue;
      places.push_back(target.number.begin);
      for (std::size_t i = 0; i < target.listed_count; ++i) {
        places.push_back(program.listed[target.first_listed + i].digits.begin);
      }
    }
    std::sort(places.begin(), places.end());
    return places;
  }

  void find_uses(const Program& program) {
    const std::vector<std::size_t> places = line_number_places(program);
    for (Candidate& c : candidates_) {
      c.used = std::binary_search(places.begin(), places.end(), c.put.begin);
    }
  }

  void confirm_uses(const Program& program) {
    const std::vector<std::size_t> places = line_number_places(program);
    for (const Candidate& c : candidates_) {
      if (!c.used) continue;
      const std::string name =
          text_of(labelled_.subspan(c.written.begin, c.written.end - c.written.begin));
      if (c.label == kNoIndex) {
        std::string message = "The label \"" + name;
        message += "\" stands where a line number goes, but no row defines it (\"";
        message += name;
        message += ":\" at a row's start).";
        error(LabelErrorKind::kUndefined, c.written, std::move(message));
      } else if (!std::binary_search(places.begin(), places.end(), c.put.begin)) {
        error(LabelErrorKind::kUndefined, c.written,
              "The label \"" + name +
                  "\" is read as a line number only while the labels around it are numbers: "
                  "write a blank or a colon between them.");
      } else {
        ++result_.labels[c.label].uses;
        result_.uses.push_back({c.written, c.label});
      }
    }
  }

  Bytes labelled_;
  NumberOptions options_;
  NumberResult& result_;
  std::map<std::string, std::size_t> index_;  // folded name to label
  std::vector<std::size_t> pending_;          // labels waiting for their line
  std::vector<StatementRow> statements_;
  std::vector<Candidate> candidates_;
  std::vector<std::pair<std::size_t, std::size_t>> defined_at_;  // each label's row and column
};

}  // namespace

NumberResult number_listing(std::span<const std::uint8_t> labelled, NumberOptions options) {
  NumberResult result;
  Numbering(labelled, options, result).run();
  if (result.errors.empty()) {
    result.output = result.numbered;
  } else {
    result.status = kNotNumbered;
    const LabelError& first = result.errors.front();
    result.message = where(first.row, first.column) + first.message;
  }
  return result;
}

Range labelled_range(const NumberResult& numbered, Range range) {
  const auto& pieces = numbered.pieces;
  const auto piece_of = [&](std::size_t at) {
    const auto next =
        std::upper_bound(pieces.begin(), pieces.end(), at,
                         [](std::size_t pos, const NumberedPiece& p) { return pos < p.begin; });
    return next == pieces.begin() ? pieces.begin() : next - 1;
  };
  if (pieces.empty()) return range;
  const auto begin = piece_of(range.begin);
  Range moved;
  moved.begin = begin->copied
                    ? std::min(begin->from.begin + (range.begin - begin->begin), begin->from.end)
                    : begin->from.begin;
  if (range.end <= range.begin) {
    moved.end = moved.begin;
    return moved;
  }
  const auto end = piece_of(range.end - 1);
  moved.end = end->copied ? std::min(end->from.begin + (range.end - end->begin), end->from.end)
                          : end->from.end;
  moved.end = std::max(moved.end, moved.begin);
  return moved;
}

std::size_t numbered_offset(const NumberResult& numbered, std::size_t at) {
  // The pieces are in order in both listings: the first that does not lie wholly before `at`.
  const auto& pieces = numbered.pieces;
  const auto piece = std::partition_point(
      pieces.begin(), pieces.end(),
      [&](const NumberedPiece& p) { return p.from.end <= at && p.from.begin < at; });
  if (piece == pieces.end()) return numbered.numbered.size();
  if (piece->copied && piece->from.begin <= at) return piece->begin + (at - piece->from.begin);
  return piece->begin;
}

void move_to_labelled(Program& program, const NumberResult& numbered) {
  const auto move = [&](Range& range) { range = labelled_range(numbered, range); };
  for (ProgramLine& line : program.lines) {
    move(line.text), move(line.field), move(line.number), move(line.digits);
  }
  for (ProgramTarget& target : program.targets) {
    move(target.digits), move(target.number), move(target.name), move(target.keyword);
    move(target.swallowed), move(target.dropped);
  }
  for (ListedNumber& listed : program.listed) move(listed.digits);
  for (Unstored& unstored : program.unstored) move(unstored.range);
  for (KeywordInName& keyword : program.keywords_in_names)
    move(keyword.keyword), move(keyword.name);
  for (TextRegion& region : program.regions) move(region.range);
  move(program.refusal.range);
}

namespace {

// The labelled listing of a numbered one, as edits of its bytes.
class Labelling {
 public:
  Labelling(const Program& program, Bytes listing, NumberOptions options, LabelResult& result)
      : program_(program), listing_(listing), options_(options), result_(result) {}

  bool run() {
    if (!readable()) return false;
    name_lines();
    std::vector<RenumberEdit> edits;
    std::int64_t last = -1;
    for (std::size_t i = 0; i < program_.lines.size(); ++i) {
      const ProgramLine& line = program_.lines[i];
      if (!line.in_program) continue;
      const std::int64_t expected = last < 0 ? options_.start : last + options_.step;
      if (names_[i] != kNoIndex) {
        edits.push_back(
            {line.text.begin, line.text.begin, '@' + labels_[names_[i]] + ':' + line_end(line)});
      }
      if (line.stored == expected && droppable(line)) {
        edits.push_back({line.text.begin, line.field.end + 1, {}});
      }
      last = line.stored;
      for (std::size_t t = line.first_target; t < line.first_target + line.target_count; ++t) {
        const ProgramTarget& target = program_.targets[t];
        if (target.standing != Standing::kCode || !target.name.empty()) continue;
        replace(edits, target.number, target.names, target.value, target.written);
        for (std::size_t l = target.first_listed; l < target.first_listed + target.listed_count;
             ++l) {
          const ListedNumber& listed = program_.listed[l];
          replace(edits, listed.digits, listed.names, listed.value, listed.value);
        }
      }
    }
    // An insertion comes before a removal at its place, as they were made.
    sort_by_place(edits, [](const RenumberEdit& e) { return e.begin; });
    result_.output = apply_edits(listing_, edits);
    return true;
  }

 private:
  bool refuse(std::string message) {
    result_.status = kNotLabelled;
    result_.message = std::move(message);
    return false;
  }

  std::string line_words(const ProgramLine& line) const {
    return "line " + std::to_string(line.stored) + " (row " +
           std::to_string(row_of(line.text.begin)) + ")";
  }

  std::size_t row_of(std::size_t at) const {
    return static_cast<std::size_t>(std::count(
               listing_.begin(), listing_.begin() + static_cast<std::ptrdiff_t>(at), '\n')) +
           1;
  }

  // A program that numbering can give back: every line with a number of its own, in order.
  bool readable() {
    if (program_.refused) {
      return refuse("The file does not convert, so it is not labelled: " +
                    program_.refusal.message);
    }
    const ProgramLine* previous = nullptr;
    for (const ProgramLine& line : program_.lines) {
      if (!line.in_program) continue;
      if (line.digits.empty()) {
        return refuse("Row " + std::to_string(row_of(line.text.begin)) +
                      " has no line number, and is stored as line 0; in a labelled listing it "
                      "would be numbered as the lines around it. Give it a number first.");
      }
      if (previous != nullptr && line.stored <= previous->stored) {
        return refuse("The " + line_words(line) + " is not above the " + line_words(*previous) +
                      " before it; in a labelled listing the lines are numbered in the order "
                      "they come. Renumber the program first.");
      }
      if (line.written != line.stored) {
        return refuse("The line number " + std::to_string(line.written) + " (row " +
                      std::to_string(row_of(line.text.begin)) + ") is past 65535 and stored as " +
                      std::to_string(line.stored) + ". Renumber the program first.");
      }
      previous = &line;
    }
    return true;
  }

  std::string line_end(const ProgramLine& line) const {
    const std::size_t end = line.text.end;
    return end + 1 < listing_.size() && listing_[end] == '\r' && listing_[end + 1] == '\n' ? "\r\n"
                                                                                           : "\n";
  }

  // Its number can go: digits as numbering writes them and one blank, then text that numbering
  // takes as a statement.
  bool droppable(const ProgramLine& line) const {
    if (line.leading_blank || line.field.begin != line.text.begin ||
        line.digits.begin != line.field.begin || line.digits.end != line.field.end) {
      return false;
    }
    const std::string digits =
        text_of(listing_.subspan(line.digits.begin, line.digits.end - line.digits.begin));
    if (digits != std::to_string(line.stored)) return false;
    const std::size_t text = line.field.end + 1;
    if (text >= line.text.end || listing_[line.field.end] != ' ') return false;
    const std::uint8_t first = listing_[text];
    if (is_indent(first) || is_digit(first) || first == '\r') return false;
    return definition_end(listing_, text, line.text.end) == text;
  }

  // A target's digits by the label of the line it names, where the line has one and the digits
  // are written as numbering writes them.
  void replace(std::vector<RenumberEdit>& edits, Range digits, std::int32_t names,
               std::uint16_t value, std::int64_t written) {
    if (names == kNoLine || names_[static_cast<std::size_t>(names)] == kNoIndex || written != value)
      return;
    if (text_of(listing_.subspan(digits.begin, digits.end - digits.begin)) != std::to_string(value))
      return;
    if (digits.end < listing_.size() && is_name_char(listing_[digits.end])) return;
    edits.push_back(
        {digits.begin, digits.end, '@' + labels_[names_[static_cast<std::size_t>(names)]]});
  }

  // The lines that jumps name get labels: from the words of a remark the line begins with,
  // else from the line's number.
  void name_lines() {
    names_.assign(program_.lines.size(), kNoIndex);
    std::vector<bool> named(program_.lines.size(), false);
    for (const ProgramTarget& target : program_.targets) {
      if (target.standing != Standing::kCode || !target.name.empty()) continue;
      if (target.names != kNoLine) named[static_cast<std::size_t>(target.names)] = true;
      for (std::size_t l = target.first_listed; l < target.first_listed + target.listed_count;
           ++l) {
        if (program_.listed[l].names != kNoLine)
          named[static_cast<std::size_t>(program_.listed[l].names)] = true;
      }
    }
    // A remark never gives a number's name (remark_name() refuses those), so only the remarks'
    // names can meet.
    std::set<std::string> taken;
    std::vector<std::string> from_remark(program_.lines.size());
    for (const TextRegion& region : program_.regions) {
      if (region.kind != Standing::kRemark || !named[region.line] ||
          !from_remark[region.line].empty())
        continue;
      const ProgramLine& line = program_.lines[region.line];
      if (region.range.begin != line.field.end + 1) continue;  // not what the line begins with
      std::string name = remark_name(region.range);
      if (name.empty() || !taken.insert(name).second) continue;
      from_remark[region.line] = std::move(name);
    }
    for (std::size_t i = 0; i < program_.lines.size(); ++i) {
      if (!named[i]) continue;
      names_[i] = labels_.size();
      if (!from_remark[i].empty()) {
        labels_.push_back(from_remark[i]);
        ++result_.from_remarks;
      } else {
        labels_.push_back("line" + std::to_string(program_.lines[i].stored));
      }
    }
    result_.labels = labels_.size();
  }

  // The first one to three words of a remark, each of letters and digits, the first beginning
  // with a letter: "REM DRAW THE CURVE" names "draw_the_curve". None where the remark has no
  // such word, or where its words would read as a number's name ("line120").
  std::string remark_name(Range remark) const {
    std::size_t at = remark.begin;
    if (listing_[at] == '\'') {
      ++at;
    } else {
      at += 3;  // REM
    }
    std::string name;
    for (int words = 0; words < 3; ++words) {
      while (at < remark.end && listing_[at] == ' ') ++at;
      std::size_t end = at;
      while (end < remark.end && (is_letter(listing_[end]) || is_digit(listing_[end]))) ++end;
      if (end == at || (words == 0 && !is_letter(listing_[at]))) break;
      if (end < remark.end && listing_[end] != ' ') {
        if (words == 0) return {};
        break;
      }
      if (!name.empty()) name += '_';
      name += folded(listing_.subspan(at, end - at));
      at = end;
      if (name.size() >= 16) break;
    }
    if (name.size() > 4 && name.compare(0, 4, "line") == 0 &&
        std::all_of(name.begin() + 4, name.end(),
                    [](char c) { return is_digit(static_cast<std::uint8_t>(c)); })) {
      return {};
    }
    return name;
  }

  const Program& program_;
  Bytes listing_;
  NumberOptions options_;
  LabelResult& result_;
  std::vector<std::size_t> names_;  // each line's label, in labels_, or kNoIndex
  std::vector<std::string> labels_;
};

// `listing` without the rows that numbering skips (blank rows before a Ctrl-Z), and where each
// row that is kept begins in it, with its row number in `listing`.
struct KeptRows {
  std::vector<std::uint8_t> bytes;
  std::vector<std::pair<std::size_t, std::size_t>> rows;  // (where it begins, its row)
};

KeptRows without_blank_rows(Bytes listing) {
  const Rows rows = rows_of(listing);
  KeptRows kept;
  kept.bytes.assign(listing.begin(), listing.begin() + static_cast<std::ptrdiff_t>(rows.begin));
  std::size_t row_number = 0;
  for (std::size_t at = rows.begin; at < rows.end;) {
    const Row row = row_at(listing, at, rows.end);
    ++row_number;
    if (!blank_between(listing, row.begin, row.end)) {
      kept.rows.emplace_back(kept.bytes.size(), row_number);
      kept.bytes.insert(kept.bytes.end(), listing.begin() + static_cast<std::ptrdiff_t>(row.begin),
                        listing.begin() + static_cast<std::ptrdiff_t>(row.next));
    }
    at = row.next;
  }
  kept.bytes.insert(kept.bytes.end(), listing.begin() + static_cast<std::ptrdiff_t>(rows.end),
                    listing.end());
  return kept;
}

// The row of `listing` where `back` first differs from it.
std::size_t first_changed_row(const KeptRows& kept, Bytes back) {
  const auto [differs, unused] =
      std::mismatch(kept.bytes.begin(), kept.bytes.end(), back.begin(), back.end());
  const auto at = static_cast<std::size_t>(differs - kept.bytes.begin());
  const auto row =
      std::upper_bound(kept.rows.begin(), kept.rows.end(), std::make_pair(at, kNoIndex));
  return row == kept.rows.begin() ? 1 : (row - 1)->second;
}

// The decoder writes two blanks behind a line number; the encoder skips every blank there, so one
// stands for them as well, and a line whose number numbering gives back can lose it.
std::vector<std::uint8_t> one_blank_behind_numbers(std::vector<std::uint8_t> listing) {
  std::size_t to = 0;
  bool line_start = true;
  for (std::size_t from = 0; from < listing.size();) {
    if (line_start && is_digit(listing[from])) {
      while (from < listing.size() && is_digit(listing[from])) listing[to++] = listing[from++];
      std::size_t blanks = from;
      while (blanks < listing.size() && listing[blanks] == ' ') ++blanks;
      if (blanks - from > 1 && blanks < listing.size() && listing[blanks] != '\n' &&
          listing[blanks] != '\r') {
        from = blanks - 1;
      }
      if (from == listing.size()) break;
    }
    line_start = listing[from] == '\n';
    listing[to++] = listing[from++];
  }
  listing.resize(to);
  return listing;
}

}  // namespace

LabelResult label_file(std::span<const std::uint8_t> file, FileKind kind, NumberOptions options) {
  LabelResult result;
  if (options.step == 0) {
    result.status = kNotLabelled;
    result.message = kZeroStep;
    return result;
  }
  std::vector<std::uint8_t> decoded;
  Bytes listing = file;
  if (kind == FileKind::kImage) {
    const Program image = read_image_program(file);
    if (image.refused) {
      result.status = kNotLabelled;
      result.message =
          "The image does not convert, so it is not labelled: " + image.refusal.message;
      return result;
    }
    decoded = one_blank_behind_numbers(salvage_listing(file));
    listing = decoded;
  }
  const Program program = read_listing_program(listing);
  if (!Labelling(program, listing, options, result).run()) return result;

  // Numbering the labels must give the listing back: anything else is not handed out.
  const NumberResult back = number_listing(result.output, options);
  const KeptRows kept = without_blank_rows(listing);
  if (back.status != kNumbered || back.output != kept.bytes) {
    result = {};
    result.status = kNotLabelled;
    result.message = back.status != kNumbered
                         ? "This program cannot be written with labels: its labelled listing would "
                           "not number back (" +
                               back.message + ")."
                         : "This program cannot be written with labels: its row " +
                               std::to_string(first_changed_row(kept, back.output)) +
                               " would not number back as it is. Give that row a plain number "
                               "and one blank in front of its text, or renumber the program first.";
  }
  return result;
}

LabelledCheck check_labelled(std::span<const std::uint8_t> labelled, NumberOptions options) {
  LabelledCheck checked;
  checked.numbered = number_listing(labelled, options);
  const NumberResult& numbered = checked.numbered;
  checked.program = read_listing_program(numbered.numbered);
  const CheckResult found = check_program(checked.program, numbered.numbered);
  move_to_labelled(checked.program, numbered);
  auto& diagnostics = checked.check.diagnostics;
  for (const LabelError& error : numbered.errors) {
    diagnostics.push_back({DiagnosticKind::kLabel, Severity::kError, -1, error.range.begin,
                           error.range.end, error.message, -1});
  }
  // The errors are in file order.
  const auto label_error_at = [&](Range range) {
    const auto at = std::lower_bound(
        numbered.errors.begin(), numbered.errors.end(), range.begin,
        [](const LabelError& error, std::size_t begin) { return error.range.begin < begin; });
    for (auto e = at; e != numbered.errors.end() && e->range.begin == range.begin; ++e) {
      if (e->range.end == range.end) return true;
    }
    return false;
  };
  for (const Diagnostic& diagnostic : found.diagnostics) {
    if (diagnostics.size() >= kMaxDiagnostics && diagnostic.kind != DiagnosticKind::kMore) continue;
    Diagnostic moved = diagnostic;
    const Range range = labelled_range(numbered, {diagnostic.begin, diagnostic.end});
    // A label not defined stands for line 0 in the numbered listing; its error says it all.
    if (diagnostic.kind == DiagnosticKind::kMissingTarget && label_error_at(range)) continue;
    moved.begin = range.begin;
    moved.end = range.end;
    diagnostics.push_back(std::move(moved));
  }
  return checked;
}

ListingInspection inspect_labelled(std::span<const std::uint8_t> labelled, std::size_t limit) {
  const NumberResult numbered = number_listing(labelled);
  ListingInspection inspection = inspect_listing(
      numbered.numbered, limit >= labelled.size() ? limit : numbered_offset(numbered, limit));
  // Every span moved, in order; `kept[i]`: how many of the first i spans are kept.
  std::vector<ListingSpan> spans;
  std::vector<std::size_t> kept(inspection.spans.size() + 1, 0);
  spans.reserve(inspection.spans.size());
  for (std::size_t i = 0; i < inspection.spans.size(); ++i) {
    ListingSpan span = inspection.spans[i];
    const Range moved = labelled_range(numbered, {span.begin, span.end});
    if (!moved.empty()) {
      span.begin = moved.begin;
      span.end = moved.end;
      spans.push_back(span);
    }
    kept[i + 1] = spans.size();
  }
  for (InspectedLine& line : inspection.lines) {
    const Range moved = labelled_range(numbered, {line.begin, line.end});
    line.begin = moved.begin;
    line.end = moved.end;
    const std::size_t first = kept[line.first_span];
    line.span_count = kept[line.first_span + line.span_count] - first;
    line.first_span = first;
  }
  for (TextRegion& region : inspection.regions)
    region.range = labelled_range(numbered, region.range);
  inspection.spans = std::move(spans);
  inspection.inspected_end =
      inspection.inspected_end >= numbered.numbered.size()
          ? labelled.size()
          : labelled_range(numbered, {inspection.inspected_end, inspection.inspected_end}).begin;
  return inspection;
}
