// Faults through the real binary, one table: cut images, listings of many megabytes, NUL bytes,
// very long lines. Each row checks the exact standard output, the status, the output file (it
// held kOld before) and that nothing else in the folder was touched.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/cli_table.h"

namespace {

const std::string kNul(1, '\0');
const std::string kTruncated = "This Korvo binary file is truncated!\r\n";
const std::string kBadCrc = "This Korvo binary file has a bad CRC!\r\n";
const std::string kEncodedSmall = "Encoding sucessful! 17 bytes used.\r\n";

// The first `size` bytes of the small image, with a header whose length covers none of them,
// so that the checksum holds and the cut itself is what the decoder meets.
InputFile cut_at(std::size_t size) {
  return {image_text(ImageBuilder{kSmall}.covering(0)).substr(0, size)};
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

  return {
      // An image cut at each point of its structure. Behind a good magic, a file that ends
      // inside the header is cut short too, even where its version byte is missing.
      {"cut_inside_the_magic",
       {"t", "in", "out"},
       cut_at(1),
       "This is not a Korvo binary file!\r\n",
       1,
       "",
       kOld},
      {"cut_behind_the_magic", {"t", "in", "out"}, cut_at(2), kTruncated, 1, "", kOld},
      {"cut_inside_the_checksum", {"t", "in", "out"}, cut_at(4), kTruncated, 1, "", kOld},
      {"cut_behind_the_checksum", {"t", "in", "out"}, {full.substr(0, 5)}, kTruncated, 1, "", kOld},
      {"cut_inside_the_length", {"t", "in", "out"}, cut_at(6), kTruncated, 1, "", kOld},
      {"cut_at_the_first_record", {"t", "in", "out"}, cut_at(7), kTruncated, 1, "", kOld},
      {"cut_at_the_second_record",
       {"t", "in", "out"},
       cut_at(14),
       kTruncated,
       1,
       "10  print x\r\n",
       kOld},
      {"cut_inside_a_line_number",
       {"t", "in", "out"},
       cut_at(16),
       kTruncated,
       1,
       "10  print x\r\n",
       kOld},
      {"cut_inside_a_body",
       {"t", "in", "out"},
       cut_at(19),
       kTruncated,
       1,
       "10  print x\r\n20  goto ",
       kOld},
      {"cut_inside_a_number_token",
       {"t", "in", "out"},
       cut_at(21),
       kTruncated,
       1,
       "10  print x\r\n20  goto ",
       kOld},
      {"cut_before_the_end_marker",
       {"t", "in", "out"},
       cut_at(23),
       kTruncated,
       1,
       "10  print x\r\n20  goto 10\r\n",
       kOld},
      // A real image cut short: its length still covers the lost bytes.
      {"cut_image_fails_its_checksum",
       {"t", "in", "out"},
       {full.substr(0, 19)},
       kBadCrc,
       1,
       "",
       kOld},
      // 512 + 19 bytes is no ssc size, so the header is not skipped.
      {"cut_image_behind_an_ssc_header",
       {"t", "in", "out"},
       {std::string(512, '\0') + full.substr(0, 19)},
       "This is not a Korvo binary file!\r\n",
       1,
       "",
       kOld},

      // NUL bytes are stored as they stand: as a body byte, or as no line number at all.
      {"nul_in_a_body",
       {"b", "in", "out"},
       {"10 PRINT " + kNul + "X\n20 GOTO 10\n"},
       used(nul_body),
       0,
       image_text(nul_body),
       kOld},
      {"nul_before_the_line_number",
       {"b", "in", "out"},
       {kNul + "10 PRINT X\n"},
       used(nul_first),
       0,
       image_text(nul_first),
       kOld},
      {"listing_of_nul_bytes_only",
       {"b", "in", "out"},
       {"", kNul, 100000, ""},
       "Encoding sucessful! 1 bytes used.\r\n",
       0,
       image_text(ImageBuilder{}),
       kOld},
      {"decode_nul_body_byte",
       {"t", "in", "out"},
       {image_text(nul_body)},
       "Decodeing sucessful!\r\n",
       0,
       "10  print " + kNul + "x\r\n20  goto 10\r\n",
       kOld},

      // Lines of 100,000 characters.
      {"line_of_100000_characters",
       {"b", "in", "out"},
       {"10 ", "x", 100000, "\n"},
       "Line 10 is too long!\r\n",
       1,
       "",
       kOld},
      {"line_of_100000_characters_without_a_blank",
       {"b", "in", "out"},
       {printed, "x", 100000, "\n20 GOTO 10\n"},
       kEncodedSmall,
       0,
       full,
       kOld},
      {"line_of_100000_blanks",
       {"b", "in", "out"},
       {printed + "5", " ", 100000, "\n20 GOTO 10\n"},
       kEncodedSmall,
       0,
       full,
       kOld},
      // The number after goto takes all 100,000 digits; its value stops at the 32-bit limit
      // and keeps the low 16 bits.
      {"line_number_of_100000_digits",
       {"b", "in", "out"},
       {"10 GOTO ", "9", 100000, "\n"},
       used(huge_target),
       0,
       image_text(huge_target),
       kOld},

      // Listings of many megabytes: read as a stream, a line at a time. A run takes the memory
      // of a run on a small input, and less address space than its input would fill.
      {"megabytes_of_lines_left_out",
       {"b", "in", "out"},
       {"", lines_of_4, kMegabytes * kMegabyte / lines_of_4.size(), kSmallSource},
       kEncodedSmall,
       0,
       full,
       kOld,
       MemoryBound{.rss_growth_kb = 8 * 1024, .address_space_mb = 24}},
      {"megabytes_of_program_lines",
       {"b", "in", "out"},
       {"", printed, kMegabytes * kMegabyte / printed.size(), ""},
       "Program is too long!\r\n",
       1,
       "",
       kOld,
       MemoryBound{.rss_growth_kb = 8 * 1024, .address_space_mb = 24}},
      {"megabytes_behind_an_image",
       {"t", "in", "out"},
       {full, std::string(8192, '\0'), 4096, ""},
       "Decodeing sucessful!\r\n",
       0,
       kSmallListing,
       kOld,
       MemoryBound{.rss_growth_kb = 8 * 1024, .address_space_mb = 24}},
  };
}

class Fault : public testing::TestWithParam<CliRow> {};

TEST_P(Fault, Runs) { run_row(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, Fault, testing::ValuesIn(rows()), row_name);

}  // namespace
