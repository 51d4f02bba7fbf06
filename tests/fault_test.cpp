// Faults through the real binary, one table: cut images, listings of many megabytes, NUL bytes,
// very long lines. Each row checks the exact standard output, the status, the output file and
// that nothing else in the folder was touched.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;

// An input file: `head`, then `repeated` written `times` times, then `tail`. Inputs of many
// megabytes are written piece by piece, so the test itself never holds them.
struct Input {
  Input(std::string h) : head(std::move(h)) {}  // NOLINT: a row gives a plain string
  Input(std::string h, std::string r, std::size_t n, std::string t)
      : head(std::move(h)), repeated(std::move(r)), times(n), tail(std::move(t)) {}

  std::string head;
  std::string repeated;
  std::size_t times = 0;
  std::string tail;

  std::uintmax_t size() const { return head.size() + repeated.size() * times + tail.size(); }
  void write(const fs::path& path) const {
    std::ofstream file(path, std::ios::binary);
    file << head;
    std::string block;
    for (std::size_t i = 0; i < times; ++i) {
      block += repeated;
      if (block.size() >= (1 << 20) || i + 1 == times) {
        file << block;
        block.clear();
      }
    }
    file << tail;
  }
};

struct FaultCase {
  std::string name;
  std::vector<std::string> args;  // "in" and "out" are files in the temp dir
  Input in;
  std::string stdout_bytes;  // exact, CR LF included
  int status;
  std::optional<std::string> out;  // bytes of out afterwards (it held kOld before)
  // When set, the run may not take more than this much memory beyond a run on a tiny input.
  std::optional<long> max_growth_kb = std::nullopt;
};

const std::string kOld = "old contents\n";
const std::string kNul(1, '\0');
const std::string kTruncated = "This Korvo binary file is truncated!\r\n";
const std::string kBadCrc = "This Korvo binary file has a bad CRC!\r\n";
const std::string kSmallSource = "10 PRINT X\n20 GOTO 10\n";
const std::string kSmallListing = "10  print x\r\n20  goto 10\r\n";
const std::string kEncodedSmall = "Encoding sucessful! 17 bytes used.\r\n";

// 10 print x / 20 goto 10. The records start at offset 7: the first at 7, the second at 14
// (its line number at 15, its body at 17, the number token at 19), the end marker at 23.
const ImageBuilder kSmall = ImageBuilder{}.line(10, "89 20 78").line(20, "83 20 0E 0A 00");

std::string image(const ImageBuilder& builder) { return text_of(builder.bytes()); }

// The first `size` bytes of the small image, with a header whose length covers none of them,
// so that the checksum holds and the cut itself is what the decoder meets.
Input cut_at(std::size_t size) { return {image(ImageBuilder{kSmall}.covering(0)).substr(0, size)}; }

std::string used(const ImageBuilder& builder) {
  return "Encoding sucessful! " + std::to_string(builder.covered().size()) + " bytes used.\r\n";
}

std::vector<FaultCase> cases() {
  const ImageBuilder nul_body = ImageBuilder{}.line(10, "89 20 00 78").line(20, "83 20 0E 0A 00");
  const ImageBuilder nul_first = ImageBuilder{}.line(0, "89 20 78");
  const ImageBuilder huge_target = ImageBuilder{}.line(10, "83 20 0E FF FF");
  const std::string full = image(kSmall);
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
       kOld},
      {"cut_behind_the_magic", {"t", "in", "out"}, cut_at(2), kTruncated, 1, kOld},
      {"cut_inside_the_checksum", {"t", "in", "out"}, cut_at(4), kTruncated, 1, kOld},
      {"cut_behind_the_checksum", {"t", "in", "out"}, {full.substr(0, 5)}, kTruncated, 1, kOld},
      {"cut_inside_the_length", {"t", "in", "out"}, cut_at(6), kTruncated, 1, kOld},
      {"cut_at_the_first_record", {"t", "in", "out"}, cut_at(7), kTruncated, 1, kOld},
      {"cut_at_the_second_record",
       {"t", "in", "out"},
       cut_at(14),
       kTruncated,
       1,
       "10  print x\r\n"},
      {"cut_inside_a_line_number",
       {"t", "in", "out"},
       cut_at(16),
       kTruncated,
       1,
       "10  print x\r\n"},
      {"cut_inside_a_body",
       {"t", "in", "out"},
       cut_at(19),
       kTruncated,
       1,
       "10  print x\r\n20  goto "},
      {"cut_inside_a_number_token",
       {"t", "in", "out"},
       cut_at(21),
       kTruncated,
       1,
       "10  print x\r\n20  goto "},
      {"cut_before_the_end_marker",
       {"t", "in", "out"},
       cut_at(23),
       kTruncated,
       1,
       "10  print x\r\n20  goto 10\r\n"},
      // A real image cut short: its length still covers the lost bytes.
      {"cut_image_fails_its_checksum", {"t", "in", "out"}, {full.substr(0, 19)}, kBadCrc, 1, kOld},
      // 512 + 19 bytes is no ssc size, so the header is not skipped.
      {"cut_image_behind_an_ssc_header",
       {"t", "in", "out"},
       {std::string(512, '\0') + full.substr(0, 19)},
       "This is not a Korvo binary file!\r\n",
       1,
       kOld},

      // NUL bytes are stored as they stand: as a body byte, or as no line number at all.
      {"nul_in_a_body",
       {"b", "in", "out"},
       {"10 PRINT " + kNul + "X\n20 GOTO 10\n"},
       used(nul_body),
       0,
       image(nul_body)},
      {"nul_before_the_line_number",
       {"b", "in", "out"},
       {kNul + "10 PRINT X\n"},
       used(nul_first),
       0,
       image(nul_first)},
      {"listing_of_nul_bytes_only",
       {"b", "in", "out"},
       {"", kNul, 100000, ""},
       "Encoding sucessful! 1 bytes used.\r\n",
       0,
       image(ImageBuilder{})},
      {"decode_nul_body_byte",
       {"t", "in", "out"},
       {image(nul_body)},
       "Decodeing sucessful!\r\n",
       0,
       "10  print " + kNul + "x\r\n20  goto 10\r\n"},

      // Lines of 100,000 characters.
      {"line_of_100000_characters",
       {"b", "in", "out"},
       {"10 ", "x", 100000, "\n"},
       "Line 10 is too long!\r\n",
       1,
       kOld},
      {"line_of_100000_characters_without_a_blank",
       {"b", "in", "out"},
       {printed, "x", 100000, "\n20 GOTO 10\n"},
       kEncodedSmall,
       0,
       full},
      {"line_of_100000_blanks",
       {"b", "in", "out"},
       {printed + "5", " ", 100000, "\n20 GOTO 10\n"},
       kEncodedSmall,
       0,
       full},
      // The number after goto takes all 100,000 digits; its value stops at the 32-bit limit
      // and keeps the low 16 bits.
      {"line_number_of_100000_digits",
       {"b", "in", "out"},
       {"10 GOTO ", "9", 100000, "\n"},
       used(huge_target),
       0,
       image(huge_target)},

      // Listings of many megabytes: read as a stream, a line at a time.
      {"megabytes_of_lines_left_out",
       {"b", "in", "out"},
       {"", lines_of_4, kMegabytes * kMegabyte / lines_of_4.size(), kSmallSource},
       kEncodedSmall,
       0,
       full,
       8 * 1024},
      {"megabytes_of_program_lines",
       {"b", "in", "out"},
       {"", printed, kMegabytes * kMegabyte / printed.size(), ""},
       "Program is too long!\r\n",
       1,
       kOld,
       8 * 1024},
      {"megabytes_behind_an_image",
       {"t", "in", "out"},
       {full, std::string(8192, '\0'), 4096, ""},
       "Decodeing sucessful!\r\n",
       0,
       kSmallListing,
       8 * 1024},
  };
}

// Runs the binary itself (no wrapper) and returns its peak resident set in kilobytes. The
// figure includes the pages the child shares with this process until it execs, so callers
// compare two runs rather than trust one.
long peak_rss_kb(const TempDir& dir, const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    if (!std::freopen("/dev/null", "wb", stdout)) ::_exit(127);
    std::vector<char*> argv{const_cast<char*>(VOSK_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  return usage.ru_maxrss;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Fault : public testing::TestWithParam<FaultCase> {};

TEST_P(Fault, Runs) {
  const FaultCase& c = GetParam();
  const TempDir dir;
  c.in.write(dir / "in");
  dir.write("out", kOld);
  dir.write("keep", kOld);  // a bystander: no run may touch it

  const CliResult result = run_vosk(dir, c.args);

  EXPECT_EQ(hex(result.out), hex(c.stdout_bytes));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, c.status);
  const std::optional<std::string> out = dir.read("out");
  if (c.out) {
    ASSERT_TRUE(out.has_value()) << "out was removed";
    EXPECT_EQ(out->size(), c.out->size());
    EXPECT_EQ(hex(out->substr(0, 600)), hex(c.out->substr(0, 600)));
    EXPECT_TRUE(*out == *c.out) << "out differs after its first 600 bytes";
  }
  EXPECT_EQ(fs::file_size(dir / "in"), c.in.size()) << "the input was changed";
  EXPECT_EQ(dir.read("keep"), kOld);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"in", "keep", "out"}));

  // A wrapper such as valgrind has a memory of its own; only the binary itself is measured.
  const char* wrapper = std::getenv("VOSK_TEST_COMMAND");
  if (c.max_growth_kb && (wrapper == nullptr || *wrapper == '\0')) {
    const TempDir tiny;
    tiny.write("in", c.args[0] == "t" ? image(kSmall) : kSmallSource);
    const long baseline = peak_rss_kb(tiny, {c.args[0], "in", "out"});
    const long peak = peak_rss_kb(dir, c.args);
    ASSERT_GT(baseline, 0);
    ASSERT_GT(peak, 0);
    EXPECT_LE(peak - baseline, *c.max_growth_kb)
        << "peak " << peak << " kB against " << baseline
        << " kB for a tiny input, with an input of " << c.in.size() / 1024 << " kB";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Fault, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<FaultCase>& row) {
                           return row.param.name;
                         });

}  // namespace
