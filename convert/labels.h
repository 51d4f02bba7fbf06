// Labelled listings: programs written without line numbers, with labels where a jump needs a
// target. Numbering one gives the numbered listing that the encoder reads; labelling a numbered
// listing or an image gives a labelled listing that numbers back to the same program.
//
// A labelled listing, row by row (rows end in line feeds; a carriage return before one is part
// of the line end):
//   - a row of nothing but blanks is skipped;
//   - `@name:` at the row's start (after blanks) defines a label; it names that row's line, or,
//     when nothing but blanks follows the colon, the next row that holds a statement; a name is a
//     letter or `_` and then letters, digits and `_`, compared without regard to case;
//   - a row whose text begins with a digit keeps its number, as written: the row goes into the
//     numbered listing as it stands, and the numbering goes on from its number;
//   - any other row gets the last line's number and the step (the first line the start), a blank
//     and its text from its first character that is not a blank or a tab;
//   - `@name` stands for the named line's number where the encoder takes the digits that stand
//     there as a line number (behind goto, gosub, restore and then, outside strings and
//     remarks), and in a list of numbers separated by commas behind one; elsewhere it stays as
//     written;
//   - a Ctrl-Z ends the listing: it and everything behind it are kept as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/check.h"
#include "convert/program.h"

struct NumberOptions {
  std::uint16_t start = 10;  // the first line's number
  std::uint16_t step = 10;   // from one line to the next; at least 1
};

enum class LabelErrorKind : std::uint8_t {
  kUndefined,    // `@name` where a line number goes, and no line has that label
  kTwice,        // a label defined a second time
  kNamesNoLine,  // a label with no statement behind it
  kPastLimit,    // a line number past 65535, given or reached
  kOutOfOrder,   // a kept number not above the line's before it
  kZeroStep,     // a step of 0
};

/// What numbering refuses, with where it is in the labelled listing.
struct LabelError {
  LabelErrorKind kind = LabelErrorKind::kUndefined;
  Range range;
  std::size_t row = 0;     // from 1
  std::size_t column = 0;  // from 1, in bytes
  std::string message;     // with the row and column
};

/// A line of the numbered listing: the row it comes from and its number.
struct NumberedRow {
  std::size_t row = 0;  // from 1, in the labelled listing
  std::uint16_t number = 0;
};

struct LabelDefinition {
  std::string name;          // as first written, without the @
  std::uint16_t number = 0;  // of the line it names
  Range range;               // `@name` where it is defined (the colon aside)
  std::size_t uses = 0;      // the places where it stands for its number
};

/// An `@name` that stands for a number in the numbered listing.
struct LabelUse {
  Range range;            // in the labelled listing
  std::size_t label = 0;  // in NumberResult::labels
};

/// A stretch of the numbered listing and where it comes from. A copied piece has the labelled
/// listing's bytes as they were; the others (a line's number and its blank, a label's digits)
/// stand for the labelled bytes `from`.
struct NumberedPiece {
  std::size_t begin = 0;  // in the numbered listing
  Range from;             // in the labelled listing
  bool copied = false;
};

inline constexpr int kNumbered = 0;
inline constexpr int kNotNumbered = 1;

struct NumberResult {
  std::vector<std::uint8_t> output;  // the numbered listing; empty when refused
  int status = kNumbered;            // or kNotNumbered: nothing is produced
  std::string message;               // the first error's, in plain words
  std::vector<LabelError> errors;    // in the order found, bounded by kMostListed
  std::vector<NumberedRow> lines;
  std::vector<LabelDefinition> labels;
  std::vector<LabelUse> uses;
  // The numbered listing that a refused one would have been, as far as it was made, and its
  // pieces: the check reads it, so that a labelled listing with an error is checked all the same.
  std::vector<std::uint8_t> numbered;
  std::vector<NumberedPiece> pieces;
};

/// Numbers the labelled listing `labelled`.
NumberResult number_listing(std::span<const std::uint8_t> labelled, NumberOptions options = {});

/// The place in the labelled listing of the numbered listing's bytes `range`.
Range labelled_range(const NumberResult& numbered, Range range);

/// The place in the numbered listing of the labelled listing's offset `at`: of the same byte
/// where it is copied, else of what stands for it or comes first behind it.
std::size_t numbered_offset(const NumberResult& numbered, std::size_t at);

/// `program`, the model of a numbered listing, with every range moved to the labelled listing.
void move_to_labelled(Program& program, const NumberResult& numbered);

inline constexpr int kLabelled = 0;
inline constexpr int kNotLabelled = 1;

struct LabelResult {
  std::vector<std::uint8_t> output;  // the labelled listing; empty when refused
  int status = kLabelled;
  std::string message;
  std::size_t labels = 0;        // the labels defined
  std::size_t from_remarks = 0;  // ... of which named from a remark
};

/// Labels `file`, a listing or an image (`kind`): each line that a jump names gets a label, each
/// number token that names it becomes `@name`, and the other lines lose their numbers, where
/// numbering with `options` gives them back. Numbering the result with the same options gives
/// the same listing back (for an image, the listing the decoder writes, with line feeds), blank
/// rows aside. Refused, saying why, for a file that does not convert and a program that numbering
/// cannot give back (a line without a number, lines out of order or stored twice).
LabelResult label_file(std::span<const std::uint8_t> file, FileKind kind,
                       NumberOptions options = {});

/// The inspection of a labelled listing: that of its numbered listing (as far as it could be
/// made), every span, line and region at its place in the labelled listing; the spans of a
/// line's number, which the labelled listing does not hold, are left out. `limit` is an offset
/// in the labelled listing: the lines that begin at or beyond it are left out.
ListingInspection inspect_labelled(std::span<const std::uint8_t> labelled,
                                   std::size_t limit = static_cast<std::size_t>(-1));

/// The check of a labelled listing: what numbering refuses, then the diagnostics of the numbered
/// listing (as far as it could be made), each at its place in the labelled listing, and the
/// numbered listing's program with its ranges moved there too.
struct LabelledCheck {
  NumberResult numbered;
  Program program;
  CheckResult check;
};
LabelledCheck check_labelled(std::span<const std::uint8_t> labelled, NumberOptions options = {});
