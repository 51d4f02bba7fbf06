// The tables that run the real binary (cli_test.cpp, fault_test.cpp): their row, the runner
// that checks a row, and the inputs that both use.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/run.h"

/// For a row's input or output file: there is none.
inline const std::nullopt_t kAbsent = std::nullopt;
/// What an output file holds before a row that says so.
inline const std::string kOld = "old contents\n";

/// 10 print x / 20 goto 10. The records start at offset 7: the first at 7, the second at 14
/// (its line number at 15, its body at 17, the number token at 19), the end marker at 23.
inline const ImageBuilder kSmall = ImageBuilder{}.line(10, "89 20 78").line(20, "83 20 0E 0A 00");
/// The listing that the decoder writes of kSmall, and a listing that encodes to it.
inline const std::string kSmallListing = "10  print x\r\n20  goto 10\r\n";
inline const std::string kSmallSource = "10 PRINT X\n20 GOTO 10\n";

/// The 8192 bytes of an image, as a string.
inline std::string image_text(const ImageBuilder& image) { return text_of(image.bytes()); }

/// What a run may take of memory. Checked only where the binary runs by itself, without a
/// VOSK_TEST_COMMAND wrapper, whose memory is its own.
struct MemoryBound {
  /// The peak resident set may exceed that of a run on a tiny input by this much at most.
  std::optional<long> rss_growth_kb = std::nullopt;
  /// The run's address space is limited to this, so that a run that tries to take more fails
  /// (a sanitized binary, whose shadow memory takes terabytes of it, runs without the limit).
  std::optional<std::uint64_t> address_space_mb = std::nullopt;
};
inline const std::nullopt_t kNoBound = std::nullopt;

/// A row: a run of the binary in a fresh folder, what the folder held before and what the run
/// must print, return and leave. Every row also checks that the input is unchanged, that a
/// bystander file in the folder is not touched, that the folder holds no other names than in, out
/// and that file afterwards, and that an out that existed before the run is still the same file,
/// with the same mode and links.
struct CliRow {
  std::string name = "";
  std::vector<std::string> args = {};  // "in" and "out" are files in the folder
  InputFile in = kAbsent;  // the bytes of in before the run (kAbsent: no such file); a sparse
                           // one skips the row where it cannot be made
  std::string stdout_bytes = "";        // exact, CR LF included
  int status = 0;                       // the exit status
  std::optional<std::string> out = {};  // bytes of out afterwards (kAbsent: must not exist)
  std::string out_before = "";          // bytes of out before the run ("": absent)
  std::optional<MemoryBound> memory = kNoBound;
  std::string setup = "";  // shell commands run first in the folder
  std::string shell = "";  // when set, the command line run instead of args
  /// in is not written: its bytes reach the binary's standard input through a pipe as they are
  /// made, for inputs larger than a disk should take (args name it /dev/stdin).
  bool in_through_a_pipe = false;
  unsigned seconds = 0;  // when not 0, the run is stopped after this many seconds (status -1)
  std::string stderr_bytes = "";  // exact; nothing, unless the output is standard output
};

/// Runs the row and checks it with GoogleTest's assertions.
void run_row(const CliRow& row);

/// The row's name, for INSTANTIATE_TEST_SUITE_P.
std::string row_name(const testing::TestParamInfo<CliRow>& info);
void PrintTo(const CliRow& row, std::ostream* os);
