// Renumbering a program: its lines numbered anew, in the order they are stored, from a first
// number by a step, and every number token changed to the new number of the line it names. It
// works over the program model (program.h); in the file that comes back only the digits of the
// line numbers and the number tokens (in an image, their two bytes, and the checksum that covers
// them) are changed, each by an edit that the result lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct RenumberOptions {
  std::uint16_t start = 10;   // the first line's new number
  std::uint16_t step = 10;    // from one line to the next; at least 1
  bool keep_missing = false;  // a target that names no line is left as it is, not refused
};

/// A line's number before and after.
struct LineMap {
  std::uint16_t from = 0;
  std::uint16_t to = 0;
};

/// One change to the file: the bytes [begin, end) are replaced by `text` (bytes, in a string).
struct RenumberEdit {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;
};

inline constexpr int kRenumbered = 0;
inline constexpr int kNotRenumbered = 1;

struct RenumberResult {
  std::vector<std::uint8_t> output;  // the file renumbered; empty when refused
  int status = kRenumbered;          // or kNotRenumbered: nothing is produced
  std::string message;  // in plain words; a file that does not convert gives the command line's
  std::vector<LineMap> lines;       // each stored line, in order; empty when refused
  std::vector<RenumberEdit> edits;  // in file order, none overlapping: `output` is the file
                                    // given with these applied
};

struct Program;

/// Renumbers `file` as detect_kind() takes it.
///
/// A line that shares its number with an earlier one gets a new number of its own, but a
/// target with that number names the first of them, the line a jump reaches. Refused, with a
/// message that names the lines, when a target names no line (unless keep_missing), when a new
/// number would pass 65535, when the step is 0, or when the file does not convert: a listing
/// that the encoder refuses, an image that the decoder does not read to its end marker.
///
/// A listing keeps every byte but the digits of the numbers whose value changes: its line ends,
/// the text a number token takes, the carriage returns, even inside a number (they follow its
/// new digits), and the digits of a number that keeps its value, as written. An image
/// keeps its ssc header, its autorun flag and the bytes behind it as they came.
RenumberResult renumber(std::span<const std::uint8_t> file, RenumberOptions options = {});
/// Renumbers `program`, the model of `file`.
RenumberResult renumber_program(const Program& program, std::span<const std::uint8_t> file,
                                RenumberOptions options = {});
RenumberResult renumber_listing(std::span<const std::uint8_t> listing,
                                RenumberOptions options = {});
RenumberResult renumber_image(std::span<const std::uint8_t> image, RenumberOptions options = {});

/// `file` with `edits` (in file order, none overlapping) applied.
std::vector<std::uint8_t> apply_edits(std::span<const std::uint8_t> file,
                                      const std::vector<RenumberEdit>& edits);
