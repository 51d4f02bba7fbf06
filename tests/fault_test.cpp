// Faults through the real binary, one table: cut images, listings of many megabytes, NUL bytes,
// very long lines, failed reads and writes, signals. Each row checks the exact standard output,
// the status, the output file and that nothing else in the folder was touched. Then a table of
// gigabyte inputs, fed through a pipe as they are made, with the memory each may take; and runs
// under limits of the address space.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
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
  std::string shell = "";  // when set, the command line run instead of args ($VOSK: the binary)
  bool out_exists = true;  // out holds kOld before the run; else there is no such file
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
  // An image whose records run on past its 8192 bytes, `count` lines of 250 x's, each listed
  // in 255 bytes: the decoder reads records up to the end marker, whatever the length says.
  const auto records_past_the_image = [](int count) {
    std::string image = std::string("BF0") + std::string(4, '\0');
    for (int i = 0; i < count; ++i) image += "\xFE\x01" + kNul + std::string(250, 'x') + "\r";
    return image + "\x01";
  };
  const auto listing_of = [](int count) {
    std::string listing;
    for (int i = 0; i < count; ++i) listing += "1  " + std::string(250, 'x') + "\r\n";
    return listing;
  };
  const std::string big_listing_image = records_past_the_image(800);  // 200 KB of listing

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
      // A read that fails, through the real binary: the kernel refuses to read this file at
      // offset 0, while it opens, and the C library's reads do not tell it from an end.
      {"read_error_through_proc_self_mem",
       {"b", "/proc/self/mem", "out"},
       {""},
       "Error reading input file\r\n",
       1,
       kOld},
      // A file-size limit: checked before anything is written, and SIGXFSZ does not end the
      // process. An existing output keeps its bytes; a new name is left empty.
      {"file_size_limit_keeps_output",
       {},
       {kSmallSource},
       "Error writing output file\r\n",
       255,
       kOld,
       std::nullopt,
       "ulimit -f 4; exec $VOSK b in out"},
      {"file_size_limit_leaves_a_new_name_empty",
       {},
       {kSmallSource},
       "Error writing output file\r\n",
       255,
       "",
       std::nullopt,
       "ulimit -f 4; exec $VOSK b in out",
       false},
      {"file_size_limit_decoding",
       {},
       {big_listing_image},
       "Error writing output file\r\n",
       255,
       kOld,
       std::nullopt,
       "ulimit -f 1; exec $VOSK t in out"},
      // A pipe whose reader has gone: SIGPIPE does not end the process. As the output, the
      // write fails; as the console, the failure is ignored and the conversion's status given.
      // The listing is larger than a pipe holds, so the writer meets the closed end whenever
      // the reader closes it.
      {"output_pipe_without_a_reader",
       {},
       {big_listing_image},
       "Error writing output file\r\n",
       255,
       kOld,
       std::nullopt,
       "mkfifo p; { exec 4<p; exec 4<&-; } & $VOSK t in p; s=$?; wait; rm p; exit $s"},
      {"console_pipe_without_a_reader",
       {},
       {kSmallSource},
       "",
       0,
       full,
       std::nullopt,
       "exec 3> >(true); wait $!; $VOSK b in out >&3"},
      // The output is standard output's own file: refused before anything is written to it.
      // The shell has emptied it, or appends to it.
      {"output_is_standard_output",
       {},
       {kSmallSource},
       "",
       1,
       "Output and standard output are the same file!\r\n",
       std::nullopt,
       "$VOSK b in /dev/stdout > out"},
      {"output_is_standard_output_appended_to",
       {},
       {full},
       "",
       1,
       kOld + "Output and standard output are the same file!\r\n",
       std::nullopt,
       "$VOSK t in /dev/stdout >> out"},
      {"decode_to_standard_output_through_a_pipe",
       {},
       {full},
       "",
       0,
       kSmallListing + "Decodeing sucessful!\r\n",
       std::nullopt,
       "set -o pipefail; $VOSK t in /dev/stdout | cat > out"},

      // A listing larger than the bytes held in memory: the rest wait in a temporary file.
      {"listing_past_the_bytes_held_in_memory",
       {"t", "in", "out"},
       {records_past_the_image(5000)},
       "Decodeing sucessful!\r\n",
       0,
       listing_of(5000)},

      {"megabytes_behind_an_image",
       {"t", "in", "out"},
       {full, std::string(8192, '\0'), 4096, ""},
       "Decodeing sucessful!\r\n",
       0,
       kSmallListing,
       8 * 1024},
  };
}

// A run of the binary itself (no wrapper): its standard input fed by a child process that
// writes `feed` as it goes (or /dev/null), killed after `seconds` when that is not 0.
struct MeasuredRun {
  std::string out;
  std::string err;
  int status = -1;    // -1: ended by a signal
  long peak_kb = -1;  // the peak resident set
};

// Writes the input to `fd` a block at a time: the test never holds it whole.
void feed_input(int fd, const Input& input) {
  std::string block;
  while (block.size() < (1 << 20) && input.times > 0) block += input.repeated;
  const std::size_t per_block = input.repeated.empty() ? 0 : block.size() / input.repeated.size();
  const auto put = [fd](const std::string& bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = ::write(fd, bytes.data() + done, size - done);
      if (n <= 0) ::_exit(0);  // the reader has gone
      done += static_cast<std::size_t>(n);
    }
  };
  put(input.head, input.head.size());
  for (std::size_t left = input.times; left > 0;) {
    const std::size_t n = std::min(left, per_block);
    put(block, n * input.repeated.size());
    left -= n;
  }
  put(input.tail, input.tail.size());
}

MeasuredRun run_measured(const TempDir& dir, const std::vector<std::string>& args,
                         const std::optional<Input>& feed, int seconds) {
  const std::string base = (dir.path().parent_path() / dir.path().filename()).string();
  const std::string out = base + ".stdout";
  const std::string err = base + ".stderr";
  const std::string figures = base + ".peak";
  int pipe_fds[2] = {-1, -1};
  if (feed && ::pipe(pipe_fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t feeder = feed ? ::fork() : 0;
  if (feed && feeder == 0) {
    ::close(pipe_fds[0]);
    std::signal(SIGPIPE, SIG_IGN);
    feed_input(pipe_fds[1], *feed);
    ::_exit(0);
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    if (!std::freopen(out.c_str(), "wb", stdout) || !std::freopen(err.c_str(), "wb", stderr)) {
      ::_exit(127);
    }
    if (feed) {
      ::dup2(pipe_fds[0], STDIN_FILENO);
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
    } else if (!std::freopen("/dev/null", "rb", stdin)) {
      ::_exit(127);
    }
    const std::string time_limit = std::to_string(seconds);
    std::vector<char*> argv{const_cast<char*>(PEAK_RSS_BINARY),
                            const_cast<char*>(time_limit.c_str()),
                            const_cast<char*>(figures.c_str()), const_cast<char*>(VOSK_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (feed) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
  }
  ::waitpid(pid, nullptr, 0);
  if (feed) {
    ::kill(feeder, SIGKILL);
    ::waitpid(feeder, nullptr, 0);
  }
  MeasuredRun result;
  std::ifstream out_file(out, std::ios::binary);
  result.out.assign(std::istreambuf_iterator<char>(out_file), {});
  std::ifstream err_file(err, std::ios::binary);
  result.err.assign(std::istreambuf_iterator<char>(err_file), {});
  std::ifstream(figures) >> result.peak_kb >> result.status;
  fs::remove(out);
  fs::remove(err);
  fs::remove(figures);
  return result;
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
  if (c.out_exists) dir.write("out", kOld);
  dir.write("keep", kOld);  // a bystander: no run may touch it

  const CliResult result = c.shell.empty() ? run_vosk(dir, c.args) : run_shell(dir, c.shell);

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
    const long baseline = run_measured(tiny, {c.args[0], "in", "out"}, std::nullopt, 0).peak_kb;
    const long peak = run_measured(dir, c.args, std::nullopt, 0).peak_kb;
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

// --- Gigabyte inputs ------------------------------------------------------------------------

struct LargeCase {
  std::string name;
  std::vector<std::string> args;  // "/dev/stdin" reads the feed
  std::optional<Input> feed;
  int seconds;  // killed after this long; 0: runs to its end
  std::string stdout_bytes;
  int status;
  std::string out;  // bytes of out afterwards (it held kOld before)
  long max_growth_kb;
};

constexpr std::size_t kGigabyte = std::size_t{1} << 30;

std::vector<LargeCase> large_cases() {
  const std::vector<std::string> from_the_pipe = {"b", "/dev/stdin", "out"};
  const std::string empty = image(ImageBuilder{});
  return {
      {"gigabyte_line_without_a_blank", from_the_pipe,
       Input{"", "x", kGigabyte, "\n10 PRINT X\n20 GOTO 10\n"}, 0, kEncodedSmall, 0, image(kSmall),
       4096},
      {"print_x_then_a_gigabyte_line_of_blanks", from_the_pipe,
       Input{"10 PRINT X\n", " ", kGigabyte, "\n20 GOTO 10\n"}, 0, kEncodedSmall, 0, image(kSmall),
       4096},
      // The number token after goto takes every letter up to the line's end.
      {"goto_1_then_a_gigabyte_of_letters", from_the_pipe, Input{"10 GOTO 1", "x", kGigabyte, "\n"},
       0, "Encoding sucessful! 10 bytes used.\r\n", 0,
       image(ImageBuilder{}.line(10, "83 20 0E 01 00")), 4096},
      {"gigabyte_of_carriage_returns", from_the_pipe, Input{"", "\r", kGigabyte, ""}, 0,
       "Encoding sucessful! 1 bytes used.\r\n", 0, empty, 4096},
      // One line of NUL bytes that never ends; the run is stopped, and the output has been left
      // as it was.
      {"dev_zero_for_ten_seconds", {"b", "/dev/zero", "out"}, std::nullopt, 10, "", -1, kOld, 4096},
  };
}

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.name; }

class Large : public testing::TestWithParam<LargeCase> {};

TEST_P(Large, Runs) {
  const LargeCase& c = GetParam();
  const char* wrapper = std::getenv("VOSK_TEST_COMMAND");
  if (wrapper != nullptr && *wrapper != '\0') {
    GTEST_SKIP() << "measures the binary itself, and a wrapper would take minutes";
  }
  const TempDir tiny;
  tiny.write("out", kOld);
  const MeasuredRun baseline =
      run_measured(tiny, {"b", "/dev/stdin", "out"}, Input{kSmallSource}, 0);
  ASSERT_EQ(baseline.out, kEncodedSmall);
  ASSERT_GT(baseline.peak_kb, 0);

  const TempDir dir;
  dir.write("out", kOld);
  const MeasuredRun result = run_measured(dir, c.args, c.feed, c.seconds);
  EXPECT_EQ(hex(result.out), hex(c.stdout_bytes));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(hex(dir.read("out").value_or("(absent)")), hex(c.out));
  ASSERT_GT(result.peak_kb, 0);
  EXPECT_LE(result.peak_kb - baseline.peak_kb, c.max_growth_kb)
      << "peak " << result.peak_kb << " kB against " << baseline.peak_kb << " kB for a tiny input";
  RecordProperty("peak_kb", std::to_string(result.peak_kb));
  RecordProperty("baseline_kb", std::to_string(baseline.peak_kb));
  std::printf("%s: peak resident set %ld kB, %ld kB for a tiny input\n", c.name.c_str(),
              result.peak_kb, baseline.peak_kb);
}

INSTANTIATE_TEST_SUITE_P(Table, Large, testing::ValuesIn(large_cases()),
                         [](const testing::TestParamInfo<LargeCase>& row) {
                           return row.param.name;
                         });

// --- Limits of the address space ------------------------------------------------------------

// Under every limit from what the program needs to start up to what it needs to run, each run
// either converts, or says that memory ran out (with the one text for the encoding buffer) and
// leaves the output as it was; nothing dies, nothing reaches standard error. A limit too low
// for the loader or the C library to start the program at all is not the program's to report.
TEST(AddressSpaceLimit, NoRunDiesOfAFailedAllocation) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitized binary cannot run under a limit of its address space";
#else
  const char* wrapper = std::getenv("VOSK_TEST_COMMAND");
  if (wrapper != nullptr && *wrapper != '\0') GTEST_SKIP() << "a wrapper needs more memory";
  const TempDir dir;
  dir.write("in.bas", kSmallSource);
  dir.write("in.bin", image(kSmall));
  const auto run_under = [&](long limit_kb, bool encode) {
    dir.write("out", kOld);
    return run_shell(dir, "ulimit -v " + std::to_string(limit_kb) + "; exec $VOSK " +
                              (encode ? "b in.bas out" : "t in.bin out"));
  };
  // The loader and the C library say so on standard error when they cannot start it.
  const auto started = [](const CliResult& result) { return result.err.empty(); };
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
      if (!started(result) && result.status != 0) continue;
      EXPECT_EQ(result.err, "");
      if (result.status == 0) {
        ++converted;
        EXPECT_EQ(result.out, encode ? kEncodedSmall : "Decodeing sucessful!\r\n");
        EXPECT_EQ(dir.read("out"), encode ? image(kSmall) : kSmallListing);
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
#endif
}

}  // namespace
