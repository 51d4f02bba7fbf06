// Faults through the real binary, one table: cut images, listings of many megabytes, NUL bytes,
// very long lines, failed reads and writes, signals. Each row checks the exact standard output,
// the status, the output file (it held kOld before, where not said otherwise) and that nothing
// else in the folder was touched. Then a table of gigabyte inputs fed through a pipe as they are
// made, with the memory each may take; and runs under limits of the address space.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/keywords.h"
#include "tests/support/cli_table.h"
#include "tests/support/files.h"

namespace {

const std::string kNul(1, '\0');
const std::string kTruncated = "This Korvo binary file is truncated!\r\n";
const std::string kBadCrc = "This Korvo binary file has a bad CRC!\r\n";
const std::string kEncodedSmall = "Encoding sucessful! 17 bytes used.\r\n";
const std::string kOtherVersion =
    "This Korvo binary file is version 1! This decoder\r\nis version 0.  Please use the correct "
    "decoder.\r\n";

// The first `size` bytes of the small image, with a header whose length covers none of them,
// so that the checksum holds and the cut itself is what the decoder meets.
InputFile cut_at(std::size_t size) {
  return {image_text(ImageBuilder{kSmall}.covering(0)).substr(0, size)};
}

const std::string kDecoded = "Decodeing sucessful!\r\n";

// Shell commands that start a helper holding the lock of the file `name` for `seconds`, and
// wait until it holds it.
std::string hold_lock(const std::string& name, const std::string& seconds) {
  return "flock " + name + " sh -c ': > held; exec sleep " + seconds +
         "' >/dev/null 2>&1 & until [ -e held ]; do sleep 0.01; done; rm held; ";
}

// The line that a run prints on standard error when it has waited a second for a lock.
std::string waiting_for(const std::string& name) {
  return name +
         " is in use by another program: waiting until it is free (Ctrl+C stops, leaving the "
         "file as it was)\r\n";
}

std::string used(const ImageBuilder& builder) {
  return "Encoding sucessful! " + std::to_string(builder.covered().size()) + " bytes used.\r\n";
}

std::vector<CliRow> rows() {
  const ImageBuilder nul_body = ImageBuilder{}.line(10, "89 20 00 78").line(20, "83 20 0E 0A 00");
  const ImageBuilder nul_first = ImageBuilder{}.line(0, "89 20 78");
  const ImageBuilder huge_target = ImageBuilder{}.line(10, "83 20 0E FF FF");
  const std::string full = image_text(kSmall);
  constexpr std::size_t kMegabytes = 32;
  constexpr std::size_t kMegabyte = 1 << 20;
  const std::string lines_of_4 = "REM\n";  // no blank: a line that is left out
  const std::string printed = "10 PRINT X\n";
  // An image of `count` records of 254 bytes, line 1 of 250 x's: from 33 on, they run on past
  // its 8192 bytes, where the decoder stops. It lists the 32 that fit and the first 54 x's of
  // the one cut there, and reads nothing behind.
  const std::string record = "\xFE\x01" + kNul + std::string(250, 'x') + "\r";
  const auto records_past_the_image = [&](int count) {
    std::string image = std::string("BF0") + std::string(4, '\0');
    for (int i = 0; i < count; ++i) image += record;
    return image;
  };
  std::string listed_of_the_image;
  for (int i = 0; i < 32; ++i) listed_of_the_image += "1  " + std::string(250, 'x') + "\r\n";
  listed_of_the_image += "1  " + std::string(54, 'x');
  const std::string image_cut_short = records_past_the_image(33).substr(0, 8192);
  const Bytes longest_image = longest_listing_image();
  std::string longest_listing = "65535  ";
  for (std::size_t i = 10; i < longest_image.size(); ++i) {
    longest_listing += *keyword_text(longest_image[i]);
  }

  // One row on two or three lines; the fields are those of CliRow (tests/support/cli_table.h).
  // clang-format off
  std::vector<CliRow> table = {
      // An image cut at each point of its structure. Behind a good magic, a file that ends
      // inside the header is cut short too, even where its version byte is missing.
      {.name = "cut_inside_the_magic", .args = {"t", "in", "out"}, .in = cut_at(1),
       .stdout_bytes = "This is not a Korvo binary file!\r\n", .status = 1, .out = kOld,
       .out_before = kOld},
      {.name = "cut_behind_the_magic", .args = {"t", "in", "out"}, .in = cut_at(2),
       .stdout_bytes = kTruncated, .status = 1, .out = kOld, .out_before = kOld},
      {.name = "cut_inside_the_checksum", .args = {"t", "in", "out"}, .in = cut_at(4),
       .stdout_bytes = kTruncated, .status = 1, .out = kOld, .out_before = kOld},
      {.name = "cut_behind_the_checksum", .args = {"t", "in", "out"}, .in = {full.substr(0, 5)},
       .stdout_bytes = kTruncated, .status = 1, .out = kOld, .out_before = kOld},
      {.name = "cut_inside_the_length", .args = {"t", "in", "out"}, .in = cut_at(6),
       .stdout_bytes = kTruncated, .status = 1, .out = kOld, .out_before = kOld},
      {.name = "cut_at_the_first_record", .args = {"t", "in", "out"}, .in = cut_at(7),
       .stdout_bytes = kTruncated, .status = 1, .out = kOld, .out_before = kOld},
      {.name = "cut_at_the_second_record", .args = {"t", "in", "out"}, .in = cut_at(14),
       .stdout_bytes = kTruncated, .status = 1, .out = "10  print x\r\n", .out_before = kOld},
      {.name = "cut_inside_a_line_number", .args = {"t", "in", "out"}, .in = cut_at(16),
       .stdout_bytes = kTruncated, .status = 1, .out = "10  print x\r\n", .out_before = kOld},
      {.name = "cut_inside_a_body", .args = {"t", "in", "out"}, .in = cut_at(19),
       .stdout_bytes = kTruncated, .status = 1, .out = "10  print x\r\n20  goto ",
       .out_before = kOld},
      {.name = "cut_inside_a_number_token", .args = {"t", "in", "out"}, .in = cut_at(21),
       .stdout_bytes = kTruncated, .status = 1, .out = "10  print x\r\n20  goto ",
       .out_before = kOld},
      {.name = "cut_before_the_end_marker", .args = {"t", "in", "out"}, .in = cut_at(23),
       .stdout_bytes = kTruncated, .status = 1, .out = "10  print x\r\n20  goto 10\r\n",
       .out_before = kOld},
      // A real image cut short: its length still covers the lost bytes.
      {.name = "cut_image_fails_its_checksum", .args = {"t", "in", "out"},
       .in = {full.substr(0, 19)}, .stdout_bytes = kBadCrc, .status = 1, .out = kOld,
       .out_before = kOld},
      // 512 + 19 bytes is no ssc size, so the header is not skipped.
      {.name = "cut_image_behind_an_ssc_header", .args = {"t", "in", "out"},
       .in = {std::string(512, '\0') + full.substr(0, 19)},
       .stdout_bytes = "This is not a Korvo binary file!\r\n", .status = 1, .out = kOld,
       .out_before = kOld},

      // NUL bytes are stored as they stand: as a body byte, or as no line number at all.
      {.name = "nul_in_a_body", .args = {"b", "in", "out"},
       .in = {"10 PRINT " + kNul + "X\n20 GOTO 10\n"}, .stdout_bytes = used(nul_body), .status = 0,
       .out = image_text(nul_body), .out_before = kOld},
      {.name = "nul_before_the_line_number", .args = {"b", "in", "out"},
       .in = {kNul + "10 PRINT X\n"}, .stdout_bytes = used(nul_first), .status = 0,
       .out = image_text(nul_first), .out_before = kOld},
      {.name = "listing_of_nul_bytes_only", .args = {"b", "in", "out"},
       .in = {"", kNul, 100000, ""}, .stdout_bytes = "Encoding sucessful! 1 bytes used.\r\n",
       .status = 0, .out = image_text(ImageBuilder{}), .out_before = kOld},
      {.name = "decode_nul_body_byte", .args = {"t", "in", "out"}, .in = {image_text(nul_body)},
       .stdout_bytes = "Decodeing sucessful!\r\n", .status = 0,
       .out = "10  print " + kNul + "x\r\n20  goto 10\r\n", .out_before = kOld},

      // Lines of 100,000 characters.
      {.name = "line_of_100000_characters", .args = {"b", "in", "out"},
       .in = {"10 ", "x", 100000, "\n"}, .stdout_bytes = "Line 10 is too long!\r\n", .status = 1,
       .out = kOld, .out_before = kOld},
      {.name = "line_of_100000_characters_without_a_blank", .args = {"b", "in", "out"},
       .in = {printed, "x", 100000, "\n20 GOTO 10\n"}, .stdout_bytes = kEncodedSmall, .status = 0,
       .out = full, .out_before = kOld},
      {.name = "line_of_100000_blanks", .args = {"b", "in", "out"},
       .in = {printed + "5", " ", 100000, "\n20 GOTO 10\n"}, .stdout_bytes = kEncodedSmall,
       .status = 0, .out = full, .out_before = kOld},
      // The number after goto takes all 100,000 digits; its value stops at the 32-bit limit
      // and keeps the low 16 bits.
      {.name = "line_number_of_100000_digits", .args = {"b", "in", "out"},
       .in = {"10 GOTO ", "9", 100000, "\n"}, .stdout_bytes = used(huge_target), .status = 0,
       .out = image_text(huge_target), .out_before = kOld},

      // A read that fails, through the real binary: the kernel refuses to read this file at
      // offset 0, while it opens, and the C library's reads do not tell it from an end.
      {.name = "read_error_through_proc_self_mem", .args = {"b", "/proc/self/mem", "out"}, .in = "",
       .stdout_bytes = "Error reading input file\r\n", .status = 1, .out = kOld,
       .out_before = kOld},
      // A file-size limit: checked before anything is written, and SIGXFSZ does not end the
      // process. An existing output keeps its bytes; a new name is left empty.
      {.name = "file_size_limit_keeps_output", .in = kSmallSource,
       .stdout_bytes = "Error writing output file\r\n", .status = 255, .out = kOld,
       .out_before = kOld, .shell = "ulimit -f 4; exec $VOSK b in out"},
      {.name = "file_size_limit_leaves_a_new_name_empty", .in = kSmallSource,
       .stdout_bytes = "Error writing output file\r\n", .status = 255, .out = "",
       .shell = "ulimit -f 4; exec $VOSK b in out"},
      // Decoding, a listing of 8329 bytes.
      {.name = "file_size_limit_decoding", .in = read_file(examples_dir() / "curves.bin"),
       .stdout_bytes = "Error writing output file\r\n", .status = 255, .out = kOld,
       .out_before = kOld, .shell = "ulimit -f 4; exec $VOSK t in out"},
      // A pipe whose reader has gone: SIGPIPE does not end the process. As the output, the
      // write fails; as the console, the output is kept, but the run has not told its outcome,
      // and ends with 1. So does one whose messages meet a full device.
      // The reader has gone before vosk opens the pipe, so its first write meets the closed end.
      {.name = "output_pipe_without_a_reader", .in = full,
       .stdout_bytes = "Error writing output file\r\n", .status = 255, .out = kOld,
       .out_before = kOld, .shell = "exec 3> >(true); wait $!; $VOSK t in /dev/fd/3"},
      {.name = "console_pipe_without_a_reader", .in = kSmallSource, .status = 1, .out = full,
       .out_before = kOld, .shell = "exec 3> >(true); wait $!; $VOSK b in out >&3"},
      {.name = "console_on_a_full_device", .in = kSmallSource, .status = 1, .out = full,
       .out_before = kOld, .shell = "$VOSK b in out > /dev/full"},
      {.name = "refusal_on_a_full_device", .in = kSmallSource + "20 PRINT \x0E\n", .status = 1,
       .out = kOld, .out_before = kOld, .shell = "$VOSK b in out > /dev/full"},
      // The output is standard output itself, by the name /dev/stdout: the converted bytes go
      // to it, and the messages, as they would have been printed, to standard error. They go
      // out through standard output's own descriptor, from where it stands, as cat writes:
      // behind what the shell's file holds, at the end of one opened to append.
      {.name = "output_is_standard_output", .in = kSmallSource, .status = 0, .out = full,
       .out_before = kOld, .shell = "$VOSK b in /dev/stdout > out", .stderr_bytes = kEncodedSmall},
      {.name = "output_is_standard_output_appended_to", .in = full, .status = 0,
       .out = kOld + kSmallListing, .out_before = kOld, .shell = "$VOSK t in /dev/stdout >> out",
       .stderr_bytes = "Decodeing sucessful!\r\n"},
      {.name = "output_is_standard_output_after_other_writes", .in = full, .status = 0,
       .out = "# head\n" + kSmallListing + "# end\n",
       .shell = "{ echo '# head'; $VOSK t in /dev/stdout 2>/dev/null; echo '# end'; } > out"},
      {.name = "output_is_standard_output_twice", .in = full, .status = 0,
       .out = kSmallListing + kSmallListing,
       .shell = "{ $VOSK t in /dev/stdout && $VOSK t in /dev/fd/1; } 2>/dev/null > out"},
      // With standard error sent there too, the file holds the data, then the message.
      {.name = "output_is_standard_output_with_its_messages", .in = kSmallSource, .status = 0,
       .out = full + kEncodedSmall, .shell = "$VOSK b in /dev/stdout > out 2>&1"},
      {.name = "refusal_to_standard_output_with_its_messages", .in = kSmallSource, .status = 1,
       .out = "This is not a Korvo binary file!\r\n", .out_before = kOld,
       .shell = "$VOSK t in /dev/stdout > out 2>&1"},
      // A file that the bytes would make longer than the file-size limit gets its old size back.
      {.name = "output_is_standard_output_past_the_size_limit", .in = full, .status = 255,
       .out = std::string(4090, 'z'),
       .shell = "head -c 4090 /dev/zero | tr '\\0' z > out; ulimit -f 4; "
                "$VOSK t in /dev/stdout >> out",
       .stderr_bytes = "Error writing output file\r\n"},
      {.name = "decode_to_standard_output_through_a_pipe", .in = full, .status = 0,
       .out = kSmallListing, .out_before = kOld,
       .shell = "set -o pipefail; $VOSK t in /dev/fd/1 | cat > out",
       .stderr_bytes = "Decodeing sucessful!\r\n"},
      {.name = "refusal_to_standard_output_through_a_pipe",
       .in = full.substr(0, 2) + "1" + full.substr(3), .status = 1, .out = "", .out_before = kOld,
       .shell = "set -o pipefail; $VOSK t in /dev/stdout | cat > out",
       .stderr_bytes = kOtherVersion},
      {.name = "standard_output_is_the_null_device", .in = kSmallSource, .status = 0, .out = kOld,
       .out_before = kOld, .shell = "$VOSK b in /dev/stdout > /dev/null",
       .stderr_bytes = kEncodedSmall},
      // A terminal: the messages reach standard error (here sent on past the terminal), and the
      // terminal shows the listing alone, with the line ends that it makes of CR LF.
      {.name = "standard_output_is_a_terminal", .in = full, .status = 0,
       .out = "10  print x\r\r\n20  goto 10\r\r\n", .out_before = kOld,
       .shell = "script -qec '$VOSK t in /dev/stdout 2>&3' /dev/null 3>&2 2>/dev/null >out"
                " </dev/null",
       .stderr_bytes = "Decodeing sucessful!\r\n"},

      // A lock that another program holds, on the output or on the input: after a second the
      // run says on standard error that it waits, and goes on once the lock is free. An
      // interrupt during the wait ends the run, the output as it was. The helper tells that it
      // holds the lock by a file, removed before the run.
      {.name = "output_locked_by_another_program", .in = full, .stdout_bytes = kDecoded,
       .status = 0, .out = kSmallListing, .out_before = kOld,
       .shell = hold_lock("out", "2.5") + "$VOSK t in out",
       .stderr_bytes = waiting_for("out")},
      {.name = "input_locked_by_another_program", .in = full, .stdout_bytes = kDecoded,
       .status = 0, .out = kSmallListing, .out_before = kOld,
       .shell = hold_lock("in", "2.5") + "$VOSK t in out",
       .stderr_bytes = waiting_for("in")},
      {.name = "interrupted_while_waiting_for_a_lock", .in = kSmallSource, .status = 128 + SIGINT,
       .out = kOld, .out_before = kOld,
       .shell = hold_lock("out", "4") + "timeout --preserve-status -s INT 3 $VOSK b in out",
       .stderr_bytes = waiting_for("out")},
      // A lock had within the second is not told.
      {.name = "lock_free_within_a_second", .in = full, .stdout_bytes = kDecoded, .status = 0,
       .out = kSmallListing, .out_before = kOld,
       .shell = hold_lock("out", "0.3") + "$VOSK t in out"},

      // Standard streams closed at the start: the null device takes their place, so no file
      // takes theirs, and the run is as with them sent there.
      {.name = "input_and_output_closed", .in = full, .status = 0, .out = kSmallListing,
       .out_before = kOld, .shell = "$VOSK t in out <&- >&-"},
      {.name = "standard_output_closed", .in = kSmallSource, .status = 0, .out = full,
       .shell = "$VOSK b in out >&-"},
      // Records that run on past the image end with it: the image is truncated there, whatever
      // follows, and the partial listing kept.
      {.name = "records_past_the_image", .args = {"t", "in", "out"},
       .in = records_past_the_image(100) + "\x01", .stdout_bytes = kTruncated, .status = 1,
       .out = listed_of_the_image, .out_before = kOld},
      // The longest listing an image gives, kept whole.
      {.name = "longest_listing", .args = {"t", "in", "out"}, .in = text_of(longest_image),
       .stdout_bytes = kTruncated, .status = 1, .out = longest_listing, .out_before = kOld},

      // Listings of many megabytes: read as a stream, a line at a time. A run takes the memory
      // of a run on a small input, and less address space than its input would fill.
      {.name = "megabytes_of_lines_left_out", .args = {"b", "in", "out"},
       .in = {"", lines_of_4, kMegabytes * kMegabyte / lines_of_4.size(), kSmallSource},
       .stdout_bytes = kEncodedSmall, .status = 0, .out = full, .out_before = kOld,
       .memory = MemoryBound{.rss_growth_kb = 8 * 1024, .address_space_mb = 24}},
      {.name = "megabytes_of_program_lines", .args = {"b", "in", "out"},
       .in = {"", printed, kMegabytes * kMegabyte / printed.size(), ""},
       .stdout_bytes = "Program is too long!\r\n", .status = 1, .out = kOld, .out_before = kOld,
       .memory = MemoryBound{.rss_growth_kb = 8 * 1024, .address_space_mb = 24}},
      // Behind an image whose records run on past its end, megabytes of records and an end
      // marker, or a hole of gigabytes: not read, the image truncated at once.
      {.name = "megabytes_of_records_behind_an_image", .args = {"t", "in", "out"},
       .in = {records_past_the_image(33), record, kMegabytes * kMegabyte / 254, "\x01"},
       .stdout_bytes = kTruncated, .status = 1, .out = listed_of_the_image, .out_before = kOld,
       .memory = MemoryBound{.rss_growth_kb = 8 * 1024, .address_space_mb = 24}},
      {.name = "gigabytes_behind_an_image_in_a_sparse_file", .args = {"t", "in", "out"},
       .in = InputFile::sparse(image_cut_short, 20 * std::uint64_t{1 << 30}),
       .stdout_bytes = kTruncated, .status = 1, .out = listed_of_the_image, .out_before = kOld,
       .memory = MemoryBound{.rss_growth_kb = 8 * 1024, .address_space_mb = 24}, .seconds = 1},
  };
  // clang-format on
  // Standard error closed too. A wrapper such as valgrind needs it for itself.
  if (!vosk_is_wrapped()) {
    table.push_back({.name = "all_three_closed",
                     .in = kSmallSource,
                     .status = 0,
                     .out = full,
                     .out_before = kOld,
                     .shell = "$VOSK b in out <&- >&- 2>&-"});
  }
  // A stack of 24 KB is enough for either conversion, and too small for a read buffer of 16 KB on
  // it. Less is not: the kernel moves the stack's start down by up to 8 KB at random, and a
  // dynamically linked debug binary binds each library call on its first use, saving the vector
  // registers on the stack (at 16 KB one run in twenty died so, in the dynamic loader). A
  // sanitized binary needs more of its own, and so does a wrapper such as valgrind.
  if (!vosk_is_sanitized() && !vosk_is_wrapped()) {
    table.push_back({.name = "decode_on_a_small_stack",
                     .in = full,
                     .stdout_bytes = "Decodeing sucessful!\r\n",
                     .status = 0,
                     .out = kSmallListing,
                     .out_before = kOld,
                     .shell = "ulimit -s 24; exec $VOSK t in out"});
    table.push_back({.name = "encode_on_a_small_stack",
                     .in = kSmallSource,
                     .stdout_bytes = kEncodedSmall,
                     .status = 0,
                     .out = full,
                     .out_before = kOld,
                     .shell = "ulimit -s 24; exec $VOSK b in out"});
  }
  return table;
}

class Fault : public testing::TestWithParam<CliRow> {};

TEST_P(Fault, Runs) { run_row(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, Fault, testing::ValuesIn(rows()), row_name);

// --- Gigabyte inputs ------------------------------------------------------------------------

constexpr std::uint64_t kGigabyte = std::uint64_t{1} << 30;

// Inputs of a gigabyte, fed through a pipe as they are made; a run may take no more than 4 MB
// beyond the memory of a run on a tiny input, and its time is linear in its input. The one of
// /dev/zero never ends and is stopped after ten seconds: the output stays as it was.
std::vector<CliRow> large_rows() {
  const std::vector<std::string> from_the_pipe = {"b", "/dev/stdin", "out"};
  const MemoryBound bound{.rss_growth_kb = 4 * 1024};
  const std::string full = image_text(kSmall);
  // One row on two or three lines; the fields are those of CliRow (tests/support/cli_table.h).
  // clang-format off
  return {
      {.name = "gigabyte_line_without_a_blank", .args = from_the_pipe,
       .in = {"", "x", kGigabyte, "\n10 PRINT X\n20 GOTO 10\n"}, .stdout_bytes = kEncodedSmall,
       .status = 0, .out = full, .out_before = kOld, .memory = bound, .in_through_a_pipe = true},
      {.name = "print_x_then_a_gigabyte_line_of_blanks", .args = from_the_pipe,
       .in = {"10 PRINT X\n", " ", kGigabyte, "\n20 GOTO 10\n"}, .stdout_bytes = kEncodedSmall,
       .status = 0, .out = full, .out_before = kOld, .memory = bound, .in_through_a_pipe = true},
      // The number token after goto takes every letter up to the line's end.
      {.name = "goto_1_then_a_gigabyte_of_letters", .args = from_the_pipe,
       .in = {"10 GOTO 1", "x", kGigabyte, "\n"},
       .stdout_bytes = "Encoding sucessful! 10 bytes used.\r\n", .status = 0,
       .out = image_text(ImageBuilder{}.line(10, "83 20 0E 01 00")), .out_before = kOld,
       .memory = bound, .in_through_a_pipe = true},
      {.name = "gigabyte_of_carriage_returns", .args = from_the_pipe,
       .in = {"", "\r", kGigabyte, ""}, .stdout_bytes = "Encoding sucessful! 1 bytes used.\r\n",
       .status = 0, .out = image_text(ImageBuilder{}), .out_before = kOld, .memory = bound,
       .in_through_a_pipe = true},
      {.name = "dev_zero_for_ten_seconds", .args = {"b", "/dev/zero", "out"}, .status = -1,
       .out = kOld, .out_before = kOld, .memory = bound, .seconds = 10},
  };
  // clang-format on
}

class Large : public testing::TestWithParam<CliRow> {};

TEST_P(Large, Runs) {
  if (vosk_is_wrapped()) GTEST_SKIP() << "a wrapper would take minutes, and its own memory";
  run_row(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, Large, testing::ValuesIn(large_rows()), row_name);

// --- Limits of the address space ------------------------------------------------------------

// Under every limit from what the program needs to start up to what it needs to run, each run
// either converts, or says that memory ran out (with the one text for the encoding buffer) and
// leaves the output as it was; nothing dies, nothing reaches standard error. A limit too low
// for the loader or the C library to start the program at all is not the program's to report.
TEST(AddressSpaceLimit, NoRunDiesOfAFailedAllocation) {
  if (vosk_is_sanitized()) GTEST_SKIP() << "a sanitized binary needs terabytes of address space";
  if (vosk_is_wrapped()) GTEST_SKIP() << "a wrapper needs memory of its own";
  const TempDir dir;
  dir.write("in.bas", kSmallSource);
  dir.write("in.bin", image_text(kSmall));
  const auto run_under = [&](long limit_kb, bool encode) {
    dir.write("out", kOld);
    return run_shell(dir, "ulimit -v " + std::to_string(limit_kb) + "; exec $VOSK " +
                              (encode ? "b in.bas out" : "t in.bin out"));
  };
  // The loader and the C library say so on standard error when they cannot start it; a
  // program that the C++ library ended did start.
  const auto ended_by_the_library = [](const CliResult& result) {
    return result.err.find("terminate") != std::string::npos;
  };
  const auto started = [&](const CliResult& result) {
    return result.err.empty() || ended_by_the_library(result);
  };
  // The least limit under which the program starts, found by halving.
  long low = 256;
  long high = 1 << 20;
  if (!started(run_under(high, true))) GTEST_SKIP() << "does not start even under 1 GB";
  while (high - low > 4) {
    const long mid = (low + high) / 2;
    (started(run_under(mid, true)) ? high : low) = mid;
  }
  int refused = 0;
  int converted = 0;
  for (long limit = high; limit <= high + 1024; limit += 4) {
    for (const bool encode : {true, false}) {
      SCOPED_TRACE((encode ? "b under " : "t under ") + std::to_string(limit) + " kB");
      const CliResult result = run_under(limit, encode);
      EXPECT_FALSE(ended_by_the_library(result)) << result.err;
      if (!started(result) && result.status != 0) continue;
      EXPECT_EQ(result.err, "");
      if (result.status == 0) {
        ++converted;
        EXPECT_EQ(result.out, encode ? kEncodedSmall : "Decodeing sucessful!\r\n");
        EXPECT_EQ(dir.read("out"), encode ? image_text(kSmall) : kSmallListing);
        continue;
      }
      ++refused;
      EXPECT_EQ(result.status, 1);
      EXPECT_TRUE(result.out == "Not enough memory!\r\n" ||
                  (encode && result.out == "Error allocating 7668 byte encoding buffer!\r\n"))
          << result.out;
      EXPECT_EQ(dir.read("out"), kOld);
    }
  }
  EXPECT_GT(converted, 0);
  EXPECT_GT(refused, 0) << "no limit made an allocation fail";
}

// --- A full disk ----------------------------------------------------------------------------

// On a file system of 64 KB that is full: a conversion whose output needs more blocks than the
// old one had fails, and the old output keeps its bytes and inode; one whose output fits the old
// blocks is stored in place; a new name is left empty. The file system is mounted in a mount
// namespace of the run's own, which goes with it: this needs root, or the test is skipped.
TEST(FullDisk, OutputKeepsItsBytes) {
  const TempDir dir;
  if (run_shell(dir,
                "mkdir m && unshare -m mount -t tmpfs -o size=64k tmpfs m; s=$?; rmdir m; "
                "exit $s")
          .status != 0) {
    GTEST_SKIP() << "cannot mount a small file system here (needs root and unshare)";
  }
  dir.write("curves.bin", read_file(examples_dir() / "curves.bin"));  // a listing of 8329 bytes
  dir.write("small.bin", image_text(kSmall));                         // one of 26 bytes
  dir.write("small.bas", kSmallSource);
  // Each step prints the conversion's messages, its status, the output's bytes in hex and
  // whether it is still the same file.
  const std::string script =
      "mkdir m; unshare -m bash -c '"
      "mount -t tmpfs -o size=64k tmpfs m || exit 90; cd m; printf \"%s\" \"$OLD\" > out; "
      "inode=$(stat -c %i out); head -c 100000 /dev/zero > fill 2>/dev/null; "
      "step() { $VOSK \"$@\"; echo \"status $?\"; od -An -tx1 -v out | tr -d \"\\n\" | tr a-f A-F; "
      "[ \"$(stat -c %i out)\" = \"$inode\" ] && echo \" same file\"; }; "
      "step t ../curves.bin out; step t ../small.bin out; "
      "$VOSK b ../small.bas new; echo \"status $? $(stat -c %s new)\"'; s=$?; rmdir m; exit $s";
  ::setenv("OLD", kOld.c_str(), 1);
  const CliResult result = run_shell(dir, script);
  ::unsetenv("OLD");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Error writing output file\r\nstatus 255\n" + hex(kOld).insert(0, " ") +
                            " same file\n" + "Decodeing sucessful!\r\nstatus 0\n " +
                            hex(kSmallListing) + " same file\n" +
                            "Error writing output file\r\nstatus 255 0\n");
}

// --- Signals and a second run inside the keep ----------------------------------------------

// A signal that would end the run, sent while the output takes its new bytes: the run ends by
// that signal, and the file holds the whole new listing, never its head over the old bytes.
// strace stops the run at each write for a while, and the signal is sent while it is stopped
// in its write to the output. The old file is longer than the listing (so
// the keep ends by cutting it) or shorter (so it begins beyond the old end).
TEST(KeepUnderASignal, EndsTheRunWithTheFileWhole) {
  if (vosk_is_wrapped()) GTEST_SKIP() << "the wrapper's own writes would be stopped";
  const TempDir dir;
  if (run_shell(dir,
                "strace -o /dev/null -e trace=write,pwrite64 -e inject=write:delay_enter=1 true")
          .status != 0) {
    GTEST_SKIP() << "strace cannot trace here, or is not installed (bash .ci/setup strace)";
  }
  const std::string listing = read_file(examples_dir() / "keywords.bin");
  dir.write("in", listing);
  ASSERT_EQ(run_shell(dir, "$VOSK t in new").status, 0);
  const std::optional<std::string> expected = dir.read("new");
  ASSERT_TRUE(expected.has_value());
  // Waits until the run is stopped in a write to out, then sends the signal.
  const std::string script =
      "set -m; strace -D -f --seccomp-bpf -o /dev/null -e trace=write,pwrite64 "
      "-e inject=write,pwrite64:delay_enter=300000 $VOSK t in out & pid=$!; "
      "for i in $(seq 300); do read -r call fd rest < /proc/$pid/syscall; "
      "case $call in " +
      std::to_string(SYS_write) + "|" + std::to_string(SYS_pwrite64) +
      ") [ \"$(readlink /proc/$pid/fd/$((fd)))\" = \"$PWD/out\" ] && break;; esac; sleep 0.01; "
      "done 2>/dev/null; kill -$SIGNAL $pid; wait $pid; echo \"status $?\"";
  // Every signal whose default ends the process; none but SIGKILL is left to tear the file.
  const std::pair<const char*, int> signals[] = {
      {"INT", SIGINT},           {"TERM", SIGTERM},     {"HUP", SIGHUP},   {"QUIT", SIGQUIT},
      {"XCPU", SIGXCPU},         {"ALRM", SIGALRM},     {"USR1", SIGUSR1}, {"USR2", SIGUSR2},
      {"PROF", SIGPROF},         {"VTALRM", SIGVTALRM}, {"IO", SIGIO},     {"PWR", SIGPWR},
      {"STKFLT", SIGSTKFLT},     {"SYS", SIGSYS},       {"TRAP", SIGTRAP}, {"RTMIN", SIGRTMIN},
      {"RTMIN+5", SIGRTMIN + 5}, {"RTMAX", SIGRTMAX}};
  for (const auto& [name, number] : signals) {
    for (const std::size_t old_size : {std::size_t{200000}, std::size_t{10}}) {
      SCOPED_TRACE(std::string("SIG") + name + " over " + std::to_string(old_size) + " bytes");
      dir.write("out", std::string(old_size, 'z'));
      ::setenv("SIGNAL", name, 1);
      const CliResult result = run_shell(dir, script);
      ::unsetenv("SIGNAL");
      EXPECT_EQ(result.out, "status " + std::to_string(128 + number) + "\n");
      EXPECT_TRUE(dir.read("out") == expected)
          << "out holds " << dir.read("out").value_or("").size() << " bytes";
    }
  }
}

// Two runs with their names swapped, `b a.bas a.bin` and `t a.bin a.bas`, each reading the file
// that the other rewrites: each reads its input whole, old or new, and writes one program
// whole, never lines of both. Neither waits for the other for good: a run gives up its input's
// lock before it takes its output's. The programs are of 290 lines each; A's listing begins
// with 3000 lines that are left out, so that it takes more than one read.
class SwappedNames : public testing::Test {
 protected:
  void SetUp() override {
    const auto program = [](char letter) {
      std::string listing;
      for (int line = 1; line <= 290; ++line) {
        listing += std::to_string(line) + " PRINT \"" + std::string(18, letter) + "\"\n";
      }
      return listing;
    };
    std::string left_out;
    for (int line = 0; line < 3000; ++line) left_out += "REM\n";
    dir_.write("A.src", left_out + program('A'));
    dir_.write("B.src", program('B'));
    ASSERT_EQ(run_shell(dir_,
                        "for p in A B; do $VOSK b $p.src $p.bin && $VOSK t $p.bin $p.bas; "
                        "done >/dev/null")
                  .status,
              0);
  }

  // The shell words that print, after a run, which program each file holds: "A", "B", or
  // "neither".
  static std::string which(const std::string& file, const std::string& kind) {
    return "if cmp -s " + file + " A." + kind + "; then echo A; elif cmp -s " + file + " B." +
           kind + "; then echo B; else echo neither; fi; ";
  }

  const TempDir dir_;
};

// b's second read of a.bas is held up for 1.5 s, while t keeps a.bas: t's keep waits for the
// read, so that b encodes the whole of A, and t's listing of B follows.
TEST_F(SwappedNames, AKeepWaitsForTheOthersRead) {
  if (vosk_is_wrapped()) GTEST_SKIP() << "the wrapper's own reads would be delayed";
  if (run_shell(dir_, "strace -o /dev/null -e inject=read:delay_exit=1 true").status != 0) {
    GTEST_SKIP() << "strace cannot trace here, or is not installed (bash .ci/setup strace)";
  }
  const CliResult result = run_shell(
      dir_,
      "cp A.src a.bas; cp B.bin a.bin; "
      "strace -f -o /dev/null -P a.bas -e trace=read -e inject=read:delay_enter=1500000:when=2 "
      "$VOSK b a.bas a.bin >/dev/null & sleep 0.5; $VOSK t a.bin a.bas >/dev/null 2>&1; wait; " +
          which("a.bin", "bin") + which("a.bas", "bas"));
  EXPECT_EQ(result.out, "A\nB\n");
}

TEST_F(SwappedNames, EachFileHoldsOneProgram) {
  if (vosk_is_wrapped()) GTEST_SKIP() << "400 runs under a wrapper would take minutes";
  const CliResult result =
      run_shell(dir_,
                "for i in $(seq 200); do cp A.src a.bas; cp B.bin a.bin; "
                "$VOSK b a.bas a.bin >/dev/null & $VOSK t a.bin a.bas >/dev/null & wait; " +
                    which("a.bin", "bin") + which("a.bas", "bas") + "done | sort | uniq -c");
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.out.find("neither"), std::string::npos) << result.out;
}

// Two runs with one output, started together over and over: the file always ends as one run's
// whole output (an image, or a listing), never the one's bytes over the other's.
TEST(TwoRunsOverOneOutput, EndAsOneRunsOutput) {
  if (vosk_is_wrapped()) GTEST_SKIP() << "400 runs under a wrapper would take minutes";
  const TempDir dir;
  dir.write("small.bas", kSmallSource);
  dir.write("small.bin", image_text(kSmall));
  const CliResult result =
      run_shell(dir,
                "for i in $(seq 200); do rm -f r; $VOSK b small.bas r >/dev/null & "
                "$VOSK t small.bin r >/dev/null & wait; cat r; echo; done");
  ASSERT_EQ(result.status, 0);
  const std::string image = image_text(kSmall) + "\n";
  const std::string listing = kSmallListing + "\n";
  int images = 0;
  int listings = 0;
  for (std::size_t at = 0; at < result.out.size();) {
    if (result.out.compare(at, image.size(), image) == 0) {
      ++images;
      at += image.size();
    } else if (result.out.compare(at, listing.size(), listing) == 0) {
      ++listings;
      at += listing.size();
    } else {
      FAIL() << "a mixed file after " << images + listings
             << " runs: " << hex(result.out.substr(at, 64));
    }
  }
  EXPECT_EQ(images + listings, 200);
}

}  // namespace
