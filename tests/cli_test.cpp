// The real binary, one table: arguments, files before, exact standard output, status, files after.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>
#include <vector>

#include "tests/support/cli_table.h"

namespace {

const std::string kUsage =
    "\r\n     Vosk V1.21C, Originally by Orrin Tessaly, Updated by R.K.\r\n"
    "VOSK operation infile outfile [/A]\r\n"
    "   operation =\r\n"
    "   t = convert bin to text (autodetects ssc header)\r\n"
    "   b = convert text to bin without ssc header\r\n"
    "     /A creates autorun file\r\n"
    "          If you need a ssc header, use SSCPREP\r\n"
    "             Supports format Version 0\r\n";

const std::string kDecoded = "Decodeing sucessful!\r\n";

std::vector<CliRow> rows() {
  const std::string small = image_text(kSmall);
  const std::string autorun = image_text(ImageBuilder{kSmall}.autorun());
  const std::string ssc = std::string(512, '\xAA') + small;
  std::string wrong_magic = small;
  wrong_magic[0] = 'b';
  std::string version_1 = small;
  version_1[2] = '1';
  std::string bad_crc = small;
  bad_crc[3] = static_cast<char>(bad_crc[3] + 1);
  const std::string big_numbers = image_text(ImageBuilder{}.line(65535, "83 0E FF FF"));
  const std::string raw = image_text(ImageBuilder{}.line(1, "D8 9F 41 0E 34 02 0A"));
  // Truncated after the first line number; the length covers none of it, so the checksum holds.
  const std::string cut = image_text(ImageBuilder{kSmall}.covering(0)).substr(0, 7 + 3);
  // 30 records of 250 bytes 0xFF: the covered bytes sum far past 65536.
  std::string ff_body;
  for (int k = 0; k < 250; ++k) ff_body += "FF ";
  ImageBuilder heavy;
  std::string heavy_listing;
  for (int i = 0; i < 30; ++i) {
    heavy.line(static_cast<std::uint16_t>(i), ff_body);
    heavy_listing += std::to_string(i) + "  " + std::string(250, '\xFF') + "\r\n";
  }
  std::string too_long;  // 31 lines of 255-byte records: 7905 bytes
  for (int i = 1; i <= 31; ++i) too_long += std::to_string(i) + " " + std::string(251, 'x') + "\n";
  const std::string same = "Input and output are the same file!\r\n";
  const std::string encoded_17 = "Encoding sucessful! 17 bytes used.\r\n";
  const std::string not_korvo = "This is not a Korvo binary file!\r\n";

  // The columns of CliRow (tests/support/cli_table.h): name, arguments, in, standard output,
  // status, out afterwards, out before, memory bound, setup, shell.
  // clang-format off
  std::vector<CliRow> table = {
      // The usage text and the command line.
      {"no_arguments", {}, kAbsent, kUsage, 1, kAbsent},
      {"operation_and_one_file", {"t", "in"}, small, kUsage, 1, kAbsent},
      {"bad_operation", {"x", "in", "out"}, small, "Illegal operation!\r\n", 1, kAbsent},
      {"empty_operation", {"", "in", "out"}, small, "Illegal operation!\r\n", 1, kAbsent},
      {"lower_case_switch", {"T", "in", "out", "/a"}, small, "Illegal switch!\r\n", 1, kAbsent},
      {"switch_checked_before_operation", {"x", "in", "out", "/b"}, small, "Illegal switch!\r\n", 1, kAbsent},
      {"empty_switch", {"t", "in", "out", ""}, small, "Illegal switch!\r\n", 1, kAbsent},
      {"one_character_switch", {"t", "in", "out", "/"}, small, "Illegal switch!\r\n", 1, kAbsent},
      {"dash_switch_accepted_and_ignored_by_t", {"t", "in", "out", "-A"}, small, kDecoded, 0, kSmallListing},
      {"word_text_selects_t", {"text", "in", "out"}, small, kDecoded, 0, kSmallListing},
      {"word_bin_selects_b", {"bin", "in", "out"}, kSmallSource, encoded_17, 0, small},
      {"arguments_after_the_switch_ignored", {"T", "in", "out", "/A", "junk"}, small, kDecoded, 0, kSmallListing},
      // The switch where the output's name belongs: the name was forgotten, and nothing is made.
      {"output_name_forgotten", {"b", "in", "-A"}, kSmallSource, kUsage, 1, kAbsent},
      {"output_name_forgotten_root_spelling", {}, kSmallSource, kUsage + "no /A\n", 1, kAbsent, "", kNoBound, "", "$VOSK b in /A; s=$?; [ -e /A ] || echo no /A; exit $s"},
      // Any other name is a name, one whose second character is an A too.
      {"output_name_with_a_second_a", {}, kSmallSource, encoded_17, 0, small, "", kNoBound, "", "$VOSK b in TANK.BIN && mv TANK.BIN out"},

      // Files that cannot be opened, or must not be.
      {"missing_input", {"t", "in", "out"}, kAbsent, "Error opening input file\r\n", 1, kAbsent},
      {"missing_input_leaves_output", {"b", "in", "out"}, kAbsent, "Error opening input file\r\n", 1, kOld, kOld},
      {"input_is_a_directory", {"t", "in", "out"}, kAbsent, "Error opening input file\r\n", 1, kOld, kOld, kNoBound, "mkdir in"},
      {"output_is_a_directory", {"t", "in", "out"}, small, "Error opening output file\r\n", 1, kAbsent, "", kNoBound, "mkdir out"},
      {"output_folder_missing", {"t", "in", "no/such/out"}, small, "Error opening output file\r\n", 1, kAbsent},
      {"same_name", {"t", "in", "in"}, small, same, 1, kAbsent},
      {"same_file_by_hard_link", {"b", "in", "out"}, kSmallSource, same, 1, kSmallSource, "", kNoBound, "ln in out"},
      {"same_file_by_symbolic_link", {"t", "in", "out"}, small, same, 1, small, "", kNoBound, "ln -s in out"},
      {"same_file_through_dot_path", {"t", "in", "./in"}, small, same, 1, kAbsent},
      {"decode_to_full_device", {"t", "in", "/dev/full"}, small, "Error writing output file\r\n", 255, kAbsent},
      {"encode_to_full_device", {"b", "in", "/dev/full"}, kSmallSource, "Error writing output file\r\n", 255, kAbsent},
      {"decode_from_a_pipe", {}, kAbsent, "Input file must be a seekable file\r\n", 1, kOld, kOld, kNoBound, "", "$VOSK t <(cat /dev/null) out"},
      {"encode_from_a_pipe", {}, kAbsent, encoded_17, 0, small, "", kNoBound, "", "$VOSK b <(printf '10 PRINT X\\n20 GOTO 10\\n') out"},

      // Decoding: the ssc header, the three checks, truncation, the flag, the values.
      {"decode", {"t", "in", "out"}, small, kDecoded, 0, kSmallListing, kOld},
      {"ssc_header_skipped", {"t", "in", "out"}, ssc, kDecoded, 0, kSmallListing},
      {"two_images_and_ssc_size_skips_512", {"t", "in", "out"}, std::string(512, 'x') + small + std::string(8192, '\0'), kDecoded, 0, kSmallListing},
      {"one_byte_over_an_image_has_no_ssc", {"t", "in", "out"}, small + "x", kDecoded, 0, kSmallListing},
      {"ssc_header_alone", {"t", "in", "out"}, std::string(512, 'B'), not_korvo, 1, ""},
      {"empty_file", {"t", "in", "out"}, "", not_korvo, 1, kOld, kOld},
      {"wrong_magic", {"t", "in", "out"}, wrong_magic, not_korvo, 1, ""},
      {"other_version", {"t", "in", "out"}, version_1, "This Korvo binary file is version 1! This decoder\r\nis version 0.  Please use the correct decoder.\r\n", 1, ""},
      {"bad_checksum", {"t", "in", "out"}, bad_crc, "This Korvo binary file has a bad CRC!\r\n", 1, ""},
      {"truncated_after_line_number", {"t", "in", "out"}, cut, "This Korvo binary file is truncated!\r\n", 1, "10  "},
      {"autorun_flag_ignored", {"t", "in", "out"}, autorun, kDecoded, 0, kSmallListing},
      {"numbers_are_unsigned", {"t", "in", "out"}, big_numbers, kDecoded, 0, "65535  goto65535\r\n"},
      {"raw_bytes_and_line_feed", {"t", "in", "out"}, raw, kDecoded, 0, "1  \xD8pointA564\r\n\r\n"},
      {"checksum_over_65536", {"t", "in", "out"}, image_text(heavy), kDecoded, 0, heavy_listing},

      // Encoding: the messages and statuses.
      {"encode", {"b", "in", "out"}, kSmallSource, encoded_17, 0, small, kOld},
      {"encode_autorun", {"B", "in", "out", "/A"}, kSmallSource, encoded_17, 0, autorun},
      {"encode_empty_listing", {"b", "in", "out"}, "", "Encoding sucessful! 1 bytes used.\r\n", 0, image_text(ImageBuilder{})},
      {"line_too_long", {"b", "in", "out"}, "10 PRINT X\n70000 " + std::string(252, 'x') + "\n", "Line 4464 is too long!\r\n", 1, kOld, kOld},
      {"program_too_long", {"b", "in", "out"}, too_long, "Program is too long!\r\n", 1, kOld, kOld},
      {"unstorable_byte", {"b", "in", "out"}, "10 PRINT \x0E\n", "Line 10 has a character that cannot be stored!\r\n", 1, ""},

      // An output that existed keeps its bytes, inode, mode and links unless the run has new
      // bytes for it; then it holds exactly those, and is still the same file.
      {"t_where_b_was_meant", {"t", "in", "out"}, kSmallSource, not_korvo, 1, small, small},
      {"b_with_the_files_swapped", {"b", "in", "out"}, small, "Line 0 has a character that cannot be stored!\r\n", 1, kSmallSource, kSmallSource},
      {"wrong_magic_keeps_output", {"t", "in", "out"}, wrong_magic, not_korvo, 1, kOld, kOld},
      {"other_version_keeps_output", {"t", "in", "out"}, version_1, "This Korvo binary file is version 1! This decoder\r\nis version 0.  Please use the correct decoder.\r\n", 1, kOld, kOld},
      {"bad_checksum_keeps_output", {"t", "in", "out"}, bad_crc, "This Korvo binary file has a bad CRC!\r\n", 1, kOld, kOld},
      {"unstorable_byte_keeps_output", {"b", "in", "out"}, "10 PRINT \x0E\n", "Line 10 has a character that cannot be stored!\r\n", 1, kOld, kOld},
      {"truncated_listing_replaces_output", {"t", "in", "out"}, cut, "This Korvo binary file is truncated!\r\n", 1, "10  ", kOld},
      {"truncated_before_any_line_keeps_output", {"t", "in", "out"}, cut.substr(0, 7), "This Korvo binary file is truncated!\r\n", 1, kOld, kOld},
      {"decode_over_a_longer_file", {"t", "in", "out"}, small, kDecoded, 0, kSmallListing, std::string(20000, 'z')},
      {"encode_over_a_longer_file", {"b", "in", "out"}, kSmallSource, encoded_17, 0, small, std::string(20000, 'z')},
      {"encode_keeps_mode", {"b", "in", "out"}, kSmallSource, encoded_17, 0, small, kOld, kNoBound, "chmod 604 out"},
      // The bystander is a second name of out here, so it must keep its bytes with out's.
      {"refusal_keeps_mode_and_hard_link", {"b", "in", "out"}, too_long, "Program is too long!\r\n", 1, kOld, kOld, kNoBound, "chmod 604 out && rm keep && ln out keep"},
  };
  // clang-format on
  // Two nodes of one device (here the null device) are one file too. Making a node needs root.
  const TempDir probe;
  if (::mknod((probe / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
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

TEST_P(Cli, Runs) { run_row(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, Cli, testing::ValuesIn(rows()), row_name);

}  // namespace
