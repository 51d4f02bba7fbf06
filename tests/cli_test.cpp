// The real binary, one table: arguments, files before, exact standard output, status, files after.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>
#include <vector>

#include "tests/support/cli_table.h"

namespace {

// Expected with too few arguments, and also when a switch stands where the output's name belongs.
// It is compared byte for byte, so the leading CR LF and the column spacing count.
const std::string kUsage =
    "\r\n     Vosk V1.21C, Originally by Orrin Tessaly, Updated by R.K.\r\n"
    "VOSK operation infile outfile [/A]\r\n"
    "   operation =\r\n"
    "   t = convert bin to text (autodetects ssc header)\r\n"
    "   b = convert text to bin without ssc header\r\n"
    "     /A creates autorun file\r\n"
    "          If you need a ssc header, use SSCPREP\r\n"
    "             Supports format Version 0\r\n";

// Expected whenever an image is read to its end. An ssc header, the autorun flag or a switch that
// decoding ignores does not change it.
const std::string kDecoded = "Decodeing sucessful!\r\n";

// Builds the inputs first, then the table that uses them. In a row, .out_before is what the output
// holds at the start and .out what it must hold afterwards. Rows with kOld in both show that a
// refused run leaves an earlier output alone; rows with new text over kOld show that it is
// replaced, even by the partial listing of a truncated image. Refusals have status 1, a failed
// write has 255.
std::vector<CliRow> rows() {
  // The reference image of 8192 bytes: encoding kSmallSource has to give exactly these bytes, and
  // decoding them gives kSmallListing. Several inputs below are copies with one thing changed.
  const std::string small = image_text(kSmall);
  // The same program with the autorun flag set. It decodes to the same listing as small, and
  // encoding with /A has to reproduce it byte for byte.
  const std::string autorun = image_text(ImageBuilder{kSmall}.autorun());
  // 512 + 8192 = 8704 bytes. Here and in the two-image row, with 16896 bytes, 512 are left over
  // beside whole images, and decoding starts behind them. An image with one extra byte has 8193
  // and is decoded from its start.
  const std::string ssc = std::string(512, '\xAA') + small;
  std::string wrong_magic = small;
  // The magic is an upper-case "BF", and case counts: this one byte is enough for a refusal.
  wrong_magic[0] = 'b';
  std::string version_1 = small;
  // Byte 2 holds the version as a digit character, so '1' is what the message reports as version
  // 1. The magic stays intact, so that the version check is reached.
  version_1[2] = '1';
  std::string bad_crc = small;
  // The checksum field starts at byte 3. Changing it leaves magic, version and program as they
  // were, so the sum is the one thing that can fail. The addition is done in int and the cast
  // brings it back to one byte.
  bad_crc[3] = static_cast<char>(bad_crc[3] + 1);
  // The line number and the number behind the keyword are both FF FF. They have to be written as
  // 65535; reading them as signed 16-bit values would give -1.
  const std::string big_numbers = image_text(ImageBuilder{}.line(65535, "83 0E FF FF"));
  // D8 and 41 are copied as they are, 9F is written as "point", and 0E 34 02 is 0x0234, written as
  // 564. The final 0A becomes CR LF, and the record's own end adds a second one.
  const std::string raw = image_text(ImageBuilder{}.line(1, "D8 9F 41 0E 34 02 0A"));
  // Truncated after the first line number; the length covers none of it, so the checksum holds.
  const std::string cut = image_text(ImageBuilder{kSmall}.covering(0)).substr(0, 7 + 3);
  // 30 records of 250 bytes 0xFF: the covered bytes sum far past 65536.
  std::string ff_body;
  // The body is given as hex text, so each round adds one byte to the record.
  for (int k = 0; k < 250; ++k) ff_body += "FF ";
  ImageBuilder heavy;
  std::string heavy_listing;
  for (int i = 0; i < 30; ++i) {
    // Each record has 250 + 4 = 254 bytes, so all 30 take 7620 and fit behind the header. Their FF
    // bytes alone sum to 30 * 250 * 255 = 1912500, so the decoder has to compare the sum modulo
    // 65536.
    heavy.line(static_cast<std::uint16_t>(i), ff_body);
    // The expected listing grows in the same loop, so it keeps step with the records. The numbers
    // start at 0, which is written like any other, and two spaces follow each.
    heavy_listing += std::to_string(i) + "  " + std::string(250, '\xFF') + "\r\n";
  }
  std::string too_long;  // 31 lines of 255-byte records: 7905 bytes
  // 251 characters and 4 more bytes make 255, the longest record that a length byte can describe.
  // Each line is therefore acceptable by itself and the total is what gets refused. With one
  // character more the message would be about the line, as in the line_too_long row.
  for (int i = 1; i <= 31; ++i) too_long += std::to_string(i) + " " + std::string(251, 'x') + "\n";
  // The rows reach this message through the same name, a hard link, a symbolic link and a "./"
  // path, so comparing the names would not be enough. The check has to come before the output is
  // emptied, or the input would be lost with it.
  const std::string same = "Input and output are the same file!\r\n";
  // For "10 PRINT X" and "20 GOTO 10": the first record has keyword, space and letter, 3 + 4 = 7
  // bytes; the second has keyword, space and a three-byte number, 5 + 4 = 9. The end marker makes
  // it 17. An empty listing has just the marker and reports 1.
  const std::string encoded_17 = "Encoding sucessful! 17 bytes used.\r\n";
  // Covers a wrong magic, an empty file, 512 bytes with no image behind them, and a listing passed
  // to t by mistake.
  const std::string not_korvo = "This is not a Korvo binary file!\r\n";
  // One message on two lines, so the CR LF in its middle is compared as well. The 1 comes from the
  // changed byte in version_1, the 0 is the version that this decoder supports.
  const std::string other_version =
      "This Korvo binary file is version 1! This decoder\r\nis version 0.  Please use the correct "
      "decoder.\r\n";

  // One row on two or three lines; the fields are those of CliRow (tests/support/cli_table.h).
  // clang-format off
  std::vector<CliRow> table = {
      // The usage text and the command line.
      {.name = "no_arguments", .stdout_bytes = kUsage, .status = 1},
      {.name = "operation_and_one_file", .args = {"t", "in"}, .in = small, .stdout_bytes = kUsage,
       .status = 1},
      {.name = "bad_operation", .args = {"x", "in", "out"}, .in = small,
       .stdout_bytes = "Illegal operation!\r\n", .status = 1},
      {.name = "empty_operation", .args = {"", "in", "out"}, .in = small,
       .stdout_bytes = "Illegal operation!\r\n", .status = 1},
      {.name = "lower_case_switch", .args = {"T", "in", "out", "/a"}, .in = small,
       .stdout_bytes = "Illegal switch!\r\n", .status = 1},
      {.name = "switch_checked_before_operation", .args = {"x", "in", "out", "/b"}, .in = small,
       .stdout_bytes = "Illegal switch!\r\n", .status = 1},
      {.name = "empty_switch", .args = {"t", "in", "out", ""}, .in = small,
       .stdout_bytes = "Illegal switch!\r\n", .status = 1},
      {.name = "one_character_switch", .args = {"t", "in", "out", "/"}, .in = small,
       .stdout_bytes = "Illegal switch!\r\n", .status = 1},
      {.name = "dash_switch_accepted_and_ignored_by_t", .args = {"t", "in", "out", "-A"},
       .in = small, .stdout_bytes = kDecoded, .status = 0, .out = kSmallListing},
      {.name = "word_text_selects_t", .args = {"text", "in", "out"}, .in = small,
       .stdout_bytes = kDecoded, .status = 0, .out = kSmallListing},
      {.name = "word_bin_selects_b", .args = {"bin", "in", "out"}, .in = kSmallSource,
       .stdout_bytes = encoded_17, .status = 0, .out = small},
      {.name = "arguments_after_the_switch_ignored", .args = {"T", "in", "out", "/A", "junk"},
       .in = small, .stdout_bytes = kDecoded, .status = 0, .out = kSmallListing},
      // The switch where the output's name belongs: the name was forgotten, and nothing is made.
      {.name = "output_name_forgotten", .args = {"b", "in", "-A"}, .in = kSmallSource,
       .stdout_bytes = kUsage, .status = 1},
      {.name = "output_name_forgotten_root_spelling", .in = kSmallSource,
       .stdout_bytes = kUsage + "no /A\n", .status = 1,
       .shell = "$VOSK b in /A; s=$?; [ -e /A ] || echo no /A; exit $s"},
      // Any other name is a name, one whose second character is an A too.
      {.name = "output_name_with_a_second_a", .in = kSmallSource, .stdout_bytes = encoded_17,
       .status = 0, .out = small, .shell = "$VOSK b in TANK.BIN && mv TANK.BIN out"},

      // Files that cannot be opened, or must not be.
      {.name = "missing_input", .args = {"t", "in", "out"},
       .stdout_bytes = "Error opening input file\r\n", .status = 1},
      {.name = "missing_input_leaves_output", .args = {"b", "in", "out"},
       .stdout_bytes = "Error opening input file\r\n", .status = 1, .out = kOld,
       .out_before = kOld},
      {.name = "input_is_a_directory", .args = {"t", "in", "out"},
       .stdout_bytes = "Error opening input file\r\n", .status = 1, .out = kOld, .out_before = kOld,
       .setup = "mkdir in"},
      {.name = "output_is_a_directory", .args = {"t", "in", "out"}, .in = small,
       .stdout_bytes = "Error opening output file\r\n", .status = 1, .setup = "mkdir out"},
      {.name = "output_folder_missing", .args = {"t", "in", "no/such/out"}, .in = small,
       .stdout_bytes = "Error opening output file\r\n", .status = 1},
      {.name = "same_name", .args = {"t", "in", "in"}, .in = small, .stdout_bytes = same,
       .status = 1},
      {.name = "same_file_by_hard_link", .args = {"b", "in", "out"}, .in = kSmallSource,
       .stdout_bytes = same, .status = 1, .out = kSmallSource, .setup = "ln in out"},
      {.name = "same_file_by_symbolic_link", .args = {"t", "in", "out"}, .in = small,
       .stdout_bytes = same, .status = 1, .out = small, .setup = "ln -s in out"},
      {.name = "same_file_through_dot_path", .args = {"t", "in", "./in"}, .in = small,
       .stdout_bytes = same, .status = 1},
      {.name = "decode_to_full_device", .args = {"t", "in", "/dev/full"}, .in = small,
       .stdout_bytes = "Error writing output file\r\n", .status = 255},
      {.name = "encode_to_full_device", .args = {"b", "in", "/dev/full"}, .in = kSmallSource,
       .stdout_bytes = "Error writing output file\r\n", .status = 255},
      {.name = "decode_from_a_pipe", .stdout_bytes = "Input file must be a seekable file\r\n",
       .status = 1, .out = kOld, .out_before = kOld, .shell = "$VOSK t <(cat /dev/null) out"},
      {.name = "encode_from_a_pipe", .stdout_bytes = encoded_17, .status = 0, .out = small,
       .shell = "$VOSK b <(printf '10 PRINT X\\n20 GOTO 10\\n') out"},

      // Decoding: the ssc header, the three checks, truncation, the flag, the values.
      {.name = "decode", .args = {"t", "in", "out"}, .in = small, .stdout_bytes = kDecoded,
       .status = 0, .out = kSmallListing, .out_before = kOld},
      {.name = "ssc_header_skipped", .args = {"t", "in", "out"}, .in = ssc,
       .stdout_bytes = kDecoded, .status = 0, .out = kSmallListing},
      {.name = "two_images_and_ssc_size_skips_512", .args = {"t", "in", "out"},
       .in = std::string(512, 'x') + small + std::string(8192, '\0'), .stdout_bytes = kDecoded,
       .status = 0, .out = kSmallListing},
      {.name = "one_byte_over_an_image_has_no_ssc", .args = {"t", "in", "out"}, .in = small + "x",
       .stdout_bytes = kDecoded, .status = 0, .out = kSmallListing},
      {.name = "ssc_header_alone", .args = {"t", "in", "out"}, .in = std::string(512, 'B'),
       .stdout_bytes = not_korvo, .status = 1, .out = ""},
      {.name = "empty_file", .args = {"t", "in", "out"}, .in = "", .stdout_bytes = not_korvo,
       .status = 1, .out = kOld, .out_before = kOld},
      {.name = "wrong_magic", .args = {"t", "in", "out"}, .in = wrong_magic,
       .stdout_bytes = not_korvo, .status = 1, .out = ""},
      {.name = "other_version", .args = {"t", "in", "out"}, .in = version_1,
       .stdout_bytes = other_version,
       .status = 1, .out = ""},
      {.name = "bad_checksum", .args = {"t", "in", "out"}, .in = bad_crc,
       .stdout_bytes = "This Korvo binary file has a bad CRC!\r\n", .status = 1, .out = ""},
      {.name = "truncated_after_line_number", .args = {"t", "in", "out"}, .in = cut,
       .stdout_bytes = "This Korvo binary file is truncated!\r\n", .status = 1, .out = "10  "},
      {.name = "autorun_flag_ignored", .args = {"t", "in", "out"}, .in = autorun,
       .stdout_bytes = kDecoded, .status = 0, .out = kSmallListing},
      {.name = "numbers_are_unsigned", .args = {"t", "in", "out"}, .in = big_numbers,
       .stdout_bytes = kDecoded, .status = 0, .out = "65535  goto65535\r\n"},
      {.name = "raw_bytes_and_line_feed", .args = {"t", "in", "out"}, .in = raw,
       .stdout_bytes = kDecoded, .status = 0, .out = "1  \xD8pointA564\r\n\r\n"},
      {.name = "checksum_over_65536", .args = {"t", "in", "out"}, .in = image_text(heavy),
       .stdout_bytes = kDecoded, .status = 0, .out = heavy_listing},

      // Encoding: the messages and statuses.
      {.name = "encode", .args = {"b", "in", "out"}, .in = kSmallSource, .stdout_bytes = encoded_17,
       .status = 0, .out = small, .out_before = kOld},
      {.name = "encode_autorun", .args = {"B", "in", "out", "/A"}, .in = kSmallSource,
       .stdout_bytes = encoded_17, .status = 0, .out = autorun},
      {.name = "encode_empty_listing", .args = {"b", "in", "out"}, .in = "",
       .stdout_bytes = "Encoding sucessful! 1 bytes used.\r\n", .status = 0,
       .out = image_text(ImageBuilder{})},
      {.name = "line_too_long", .args = {"b", "in", "out"},
       .in = "10 PRINT X\n70000 " + std::string(252, 'x') + "\n",
       .stdout_bytes = "Line 4464 is too long!\r\n", .status = 1, .out = kOld, .out_before = kOld},
      {.name = "program_too_long", .args = {"b", "in", "out"}, .in = too_long,
       .stdout_bytes = "Program is too long!\r\n", .status = 1, .out = kOld, .out_before = kOld},
      {.name = "unstorable_byte", .args = {"b", "in", "out"}, .in = "10 PRINT \x0E\n",
       .stdout_bytes = "Line 10 has a character that cannot be stored!\r\n", .status = 1,
       .out = ""},

      // An output that existed keeps its bytes, inode, mode and links unless the run has new
      // bytes for it; then it holds exactly those, and is still the same file.
      {.name = "t_where_b_was_meant", .args = {"t", "in", "out"}, .in = kSmallSource,
       .stdout_bytes = not_korvo, .status = 1, .out = small, .out_before = small},
      {.name = "b_with_the_files_swapped", .args = {"b", "in", "out"}, .in = small,
       .stdout_bytes = "Line 0 has a character that cannot be stored!\r\n", .status = 1,
       .out = kSmallSource, .out_before = kSmallSource},
      {.name = "wrong_magic_keeps_output", .args = {"t", "in", "out"}, .in = wrong_magic,
       .stdout_bytes = not_korvo, .status = 1, .out = kOld, .out_before = kOld},
      {.name = "other_version_keeps_output", .args = {"t", "in", "out"}, .in = version_1,
       .stdout_bytes = other_version,
       .status = 1, .out = kOld, .out_before = kOld},
      {.name = "bad_checksum_keeps_output", .args = {"t", "in", "out"}, .in = bad_crc,
       .stdout_bytes = "This Korvo binary file has a bad CRC!\r\n", .status = 1, .out = kOld,
       .out_before = kOld},
      {.name = "unstorable_byte_keeps_output", .args = {"b", "in", "out"}, .in = "10 PRINT \x0E\n",
       .stdout_bytes = "Line 10 has a character that cannot be stored!\r\n", .status = 1,
       .out = kOld, .out_before = kOld},
      {.name = "truncated_listing_replaces_output", .args = {"t", "in", "out"}, .in = cut,
       .stdout_bytes = "This Korvo binary file is truncated!\r\n", .status = 1, .out = "10  ",
       .out_before = kOld},
      {.name = "truncated_before_any_line_keeps_output", .args = {"t", "in", "out"},
       .in = cut.substr(0, 7), .stdout_bytes = "This Korvo binary file is truncated!\r\n",
       .status = 1, .out = kOld, .out_before = kOld},
      {.name = "decode_over_a_longer_file", .args = {"t", "in", "out"}, .in = small,
       .stdout_bytes = kDecoded, .status = 0, .out = kSmallListing,
       .out_before = std::string(20000, 'z')},
      {.name = "encode_over_a_longer_file", .args = {"b", "in", "out"}, .in = kSmallSource,
       .stdout_bytes = encoded_17, .status = 0, .out = small,
       .out_before = std::string(20000, 'z')},
      {.name = "encode_keeps_mode", .args = {"b", "in", "out"}, .in = kSmallSource,
       .stdout_bytes = encoded_17, .status = 0, .out = small, .out_before = kOld,
       .setup = "chmod 604 out"},
      // The bystander is a second name of out here, so it must keep its bytes with out's.
      {.name = "refusal_keeps_mode_and_hard_link", .args = {"b", "in", "out"}, .in = too_long,
       .stdout_bytes = "Program is too long!\r\n", .status = 1, .out = kOld, .out_before = kOld,
       .setup = "chmod 604 out && rm keep && ln out keep"},
  };
  // clang-format on
  // Two nodes of one device (here the null device) are one file too. Making a node needs root.
  const TempDir probe;
  // The attempt itself tells whether nodes can be made here. Where it fails, for instance without
  // root, the row is left out and the rest of the table still runs. Device 1, 3 is the null device
  // on Linux.
  if (::mknod((probe / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    // /dev/null and out are separate nodes with inodes of their own, so comparing inodes would
    // take them for two files. The row passes when the device behind them is compared. Reading the
    // null device gives nothing, hence the empty .out.
    table.push_back({.name = "two_nodes_of_one_device",
                     .args = {"b", "/dev/null", "out"},
                     .stdout_bytes = same,
                     .status = 1,
                     .out = "",
                     .setup = "mknod out c 1 3"});
  }
  return table;
}

// Each row also checks that the input is unchanged, which is what matters where the output
// cannot be written or is the input itself.
class Cli : public testing::TestWithParam<CliRow> {};

// Each row is a test of its own, so one that fails does not keep the others from running.
TEST_P(Cli, Runs) { run_row(GetParam()); }

// rows() is evaluated while the tests are registered, so the attempt to make a node happens before
// the first row runs. GoogleTest wants names from row_name that are unique and made of letters,
// digits and underscores; keep to that when adding a row.
INSTANTIATE_TEST_SUITE_P(Table, Cli, testing::ValuesIn(rows()), row_name);

}  // namespace
