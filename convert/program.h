// The program a file holds, found once by one listener of the walk of its kind (listing_walk.h
// for a listing, image_walk.h for an image): its lines, its line-number targets and the lines
// they name, what the conversion leaves out without a word, and where each lies in the file.
// The check and renumbering are functions over it, and front ends are handed it whole. Offsets
// count bytes from the start of the file given; every list is in file order.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/breakdown.h"
#include "convert/regions.h"
#include "convert/tokenizer.h"

inline constexpr std::size_t kNoIndex = std::numeric_limits<std::size_t>::max();
inline constexpr std::int32_t kNoLine = -1;

/// A line of the program: one stored, or, in a listing, one behind the refusal that a target
/// may still name (the first with its number; not stored, as the encoder stops before it).
struct ProgramLine {
  Range text;    // the line, without its line feed; in an image, the record
  Range field;   // the number field, up to the first blank (empty where the line begins with
                 // one); in an image, the line number's two bytes
  Range number;  // what renumbering replaces: the digits and a minus sign before them; where
                 // there are no digits, the empty place where they go
  Range digits;  // the digits as read: in the field, or behind the blanks a line begins with
  std::int64_t written = 0;  // the number as read, of which `stored` is the low 16 bits
  std::uint16_t stored = 0;
  bool in_program = true;        // stored; false for a line behind the refusal
  bool first = true;             // a jump to its number reaches this line: no earlier one has it
  bool leading_blank = false;    // the line begins with a blank: its number is read behind it
  std::size_t first_target = 0;  // the targets that stand in it, in Program::targets
  std::size_t target_count = 0;
  std::size_t first_jump = 0;  // the targets that name it, in Program::jumps
  std::size_t jump_count = 0;
};

/// A number token: the digits that a keyword which takes a line number makes the number of a
/// line (goto, gosub, restore, then).
struct ProgramTarget {
  Range digits;              // in an image, the token byte and its two bytes
  Range number;              // what renumbering replaces: the digits; in an image, the two bytes
  std::int64_t written = 0;  // as read, of which `value` is the low 16 bits
  std::uint16_t value = 0;
  std::size_t line = 0;                 // the line it stands in, in Program::lines
  std::int32_t names = kNoLine;         // the line it names, in Program::lines, or kNoLine
  Standing standing = Standing::kCode;  // a listing's: in a string literal or a remark
  Range name;       // the letters directly before its digits (the G of G1), if any
  Range keyword;    // the keyword that makes it a target
  Range swallowed;  // the text that an earlier target of that keyword took, which it follows
  Range dropped;    // the text it takes behind its digits, up to the next blank: not stored
  std::size_t dropped_characters = 0;  // ... without the carriage returns among them
  std::size_t first_listed = 0;        // the numbers listed behind it, in Program::listed
  std::size_t listed_count = 0;
};

/// A number in a list separated by commas directly behind a target (ON I GOTO 111,112,113): the
/// encoder stores the first, as the token, and leaves the rest out with the text it takes, but
/// the listing names lines by them all.
struct ListedNumber {
  Range digits;
  std::uint16_t value = 0;
  std::size_t target = 0;        // the target it is listed behind
  std::int32_t names = kNoLine;  // the line it names, or kNoLine
};

/// What the conversion leaves out of the program without a word.
enum class UnstoredKind : std::uint8_t {
  kCarriageReturns,  // a run inside a line, so that what follows stays on the line
  kFieldRest,        // the characters of a number field behind its digits
  kNoNumber,         // a number field without digits: the line is stored as line 0
  kLeftOut,          // a line with something on it but no text behind its number
  kAfterEndMark,     // a Ctrl-Z and everything behind it; `count` the lines with text there
  kByteOrderMark,    // the UTF-8 byte-order mark that the file begins with
};

struct Unstored {
  Range range;
  UnstoredKind kind = UnstoredKind::kLeftOut;
  std::size_t line = kNoIndex;    // the line, in Program::lines, where it is about one
  std::int32_t number = kNoLine;  // the program line number it is about, if any
  std::size_t count = 0;          // the characters (or lines) it holds, carriage returns aside
};

/// A keyword found with a letter directly before and after it, outside string literals and
/// remarks: `diff` is stored as d, if, f, and the machine reads the if.
struct KeywordInName {
  Range keyword;
  Range name;  // the letters and digits around it
  std::size_t line = 0;
};

/// Where the conversion refuses the file: the encoder's refused line, or the decoder's outcome
/// when it is not a success.
struct Refusal {
  Range range;
  std::int32_t line = kNoLine;  // the program line number, where it is about a line
  std::string message;          // as the command line prints it
};

struct Program {
  FileKind kind = FileKind::kListing;
  std::vector<ProgramLine> lines;
  std::vector<ProgramTarget> targets;
  std::vector<std::size_t> jumps;  // the targets, grouped by the line they name
  std::vector<ListedNumber> listed;
  std::vector<Unstored> unstored;
  std::vector<KeywordInName> keywords_in_names;
  std::vector<TextRegion> regions;  // bounded as the targets are, by the program's bytes
  bool refused = false;
  Refusal refusal;
  std::size_t used = 1;  // the program's bytes: records and end marker
  // The lists of what is unstored and of keywords in names are bounded: what they would hold
  // from here on is not listed.
  std::size_t unlisted_from = kNoIndex;
  // An image's: where its header begins (behind an ssc header), and the header read.
  std::size_t image_begin = 0;
  ImageHeader header{};
};

// Each kind's name for a front end, in the order of its enum.
inline constexpr auto kStandingNames =
    std::to_array<std::string_view>({"code", "string", "remark"});
static_assert(kStandingNames.size() == static_cast<std::size_t>(Standing::kRemark) + 1);
inline constexpr auto kUnstoredKindNames = std::to_array<std::string_view>(
    {"carriageReturns", "fieldRest", "noNumber", "leftOut", "afterEndMark", "byteOrderMark"});
static_assert(kUnstoredKindNames.size() ==
              static_cast<std::size_t>(UnstoredKind::kByteOrderMark) + 1);

/// The most entries of the unstored list and of the keywords in names: a listing may be of any
/// length, but the model stays bounded (lines and targets are bounded by the program's bytes).
inline constexpr std::size_t kMostListed = 10000;

/// The program of a listing, as the encoder reads it.
Program read_listing_program(std::span<const std::uint8_t> listing);
/// The program of an image, as the decoder walks it: its records up to the end marker or the cut.
Program read_image_program(std::span<const std::uint8_t> image);
/// The program of `file` taken as `kind`.
Program read_program(std::span<const std::uint8_t> file, FileKind kind);

/// Puts `items` in the order of where they begin (`place` of each), those that begin at one place
/// in the order they came. One sort of (place, index) pairs serves every list, where
/// std::stable_sort would be compiled anew for each, a few KB of the WebAssembly core apiece.
template <class T, class Place>
void sort_by_place(std::vector<T>& items, Place place) {
  std::vector<std::pair<std::size_t, std::size_t>> order(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) order[i] = {place(items[i]), i};
  std::sort(order.begin(), order.end());
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const auto& entry : order) sorted.push_back(std::move(items[entry.second]));
  items = std::move(sorted);
}

// Words for numbers in messages: "65535", "1 character", "3 characters".
std::string number_text(std::int64_t n);
std::string count_of(std::size_t n, const char* what);
