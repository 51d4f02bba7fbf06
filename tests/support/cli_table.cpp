// The runner of the command-line tables.
#include "tests/support/cli_table.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Turns one CliRow into a run of the binary and checks what it printed, returned and left on disk.
// run_row fills the folder, runs the setup commands, records the identity of out, starts the
// command and then compares streams, status, files and names. The order matters: setup works on
// files already written and may still change out before its identity is recorded. A bound on
// resident set growth is checked last, against a second run in a folder of its own.
const char* const kBystander = "keep";

// Equal bytes; where they differ, the sizes and the bytes around the first difference in hex.
void expect_same_bytes(const std::string& actual, const std::string& expected, const char* what) {
  if (actual == expected) return;
  // mismatch stops at the end of the shorter string, so "abc" against "abcd" gives 3.
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
      actual.begin());
  // Up to 32 equal bytes are shown before the difference: at 100 the dump covers bytes 68 to 163,
  // at 10 it starts from 0.
  const std::size_t from = at < 32 ? 0 : at - 32;
  ADD_FAILURE() << what << " differs from byte " << at << " on (" << actual.size()
                << " bytes, expected " << expected.size() << ")\n  actual from byte " << from
                << ": " << hex(actual.substr(std::min(from, actual.size()), 96))
                << "\nexpected from byte " << from << ": "
                << hex(expected.substr(std::min(from, expected.size()), 96));
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// The run's peak resident set against that of a run on a tiny input, started the same way.
void check_resident_set(const CliRow& row, const CliResult& result, long growth_kb) {
  const TempDir tiny;
  // A first argument of "t" gets an image as its input, any other a listing.
  const InputFile tiny_input(row.args.at(0) == "t" ? image_text(kSmall) : kSmallSource);
  ChildLimits limits;
  if (row.in_through_a_pipe) limits.standard_input = &tiny_input;
  tiny_input.write(tiny / "in");
  const long baseline =
      run_vosk(tiny, {row.args[0], row.in_through_a_pipe ? "/dev/stdin" : "in", "out"}, limits)
          .peak_rss_kb;
  // A figure of 0 or below was not measured, and the difference below would mean nothing.
  ASSERT_GT(baseline, 0);
  ASSERT_GT(result.peak_rss_kb, 0);
  EXPECT_LE(result.peak_rss_kb - baseline, growth_kb)
      << "peak " << result.peak_rss_kb << " kB against " << baseline
      << " kB for a tiny input, with an input of " << row.in.size() / 1024 << " kB";
}

}  // namespace

// The skip and ASSERT macros return from the function they stand in, so this one must be void;
// `dir` is still removed on such a return.
void run_row(const CliRow& row) {
  const TempDir dir;
  if (!row.in_through_a_pipe) row.in.write(dir / "in");
  if (row.in.is_sparse() && !row.in_through_a_pipe && !row.in.holds_its_hole(dir / "in")) {
    GTEST_SKIP() << "no sparse file of " << row.in.size() << " bytes can be made in " << dir.path();
  }
  // An empty string means no file, so a row that needs an empty out must create it in setup.
  if (!row.out_before.empty()) dir.write("out", row.out_before);
  dir.write(kBystander, kOld);
  if (!row.setup.empty()) {
    ASSERT_EQ(run_shell(dir, row.setup).status, 0) << row.setup;
  }
  struct stat before {};
  // stat follows symbolic links, so for a linked out the identity kept is that of its target.
  const bool out_existed = ::stat((dir / "out").c_str(), &before) == 0;

  if (row.memory) {
    ASSERT_TRUE(row.shell.empty()) << "a memory bound is checked on a run of the binary itself";
  }
  const bool measured = row.memory && !vosk_is_wrapped();
  ChildLimits limits;
  if (measured && row.memory->address_space_mb && !vosk_is_sanitized()) {
    limits.address_space_bytes = *row.memory->address_space_mb << 20;
  }
  limits.seconds = row.seconds;
  if (row.in_through_a_pipe) limits.standard_input = &row.in;
  // run_shell takes no limits, so a row's seconds and piped input have effect only when `shell` is
  // empty.
  const CliResult result =
      row.shell.empty() ? run_vosk(dir, row.args, limits) : run_shell(dir, row.shell);

  EXPECT_EQ(result.out, row.stdout_bytes);
  EXPECT_EQ(result.err, row.stderr_bytes);
  EXPECT_EQ(result.status, row.status);
  // A folder named out reads as nothing here, the same as a missing file.
  const std::optional<std::string> out = dir.read("out");
  if (row.out) {
    ASSERT_TRUE(out.has_value()) << "out was not written";
    expect_same_bytes(*out, *row.out, "out");
  } else {
    EXPECT_FALSE(out.has_value()) << "out must not exist";
  }
  if (row.in.exists() && !row.in_through_a_pipe) {
    EXPECT_TRUE(row.in.matches(dir / "in")) << "the input was changed";
  }
  struct stat after {};
  // Writing in place keeps the inode, while renaming a new file over out would change it. If the
  // run removed out, this is passed over and the check against row.out decides.
  if (out_existed && ::stat((dir / "out").c_str(), &after) == 0) {
    EXPECT_EQ(after.st_ino, before.st_ino) << "out is another file now";
    EXPECT_EQ(after.st_mode, before.st_mode) << "out has another mode now";
    EXPECT_EQ(after.st_nlink, before.st_nlink) << "out has other links now";
  }
  EXPECT_EQ(dir.read(kBystander), kOld) << "a file beside the input and output was touched";
  for (const std::string& name : names_in(dir.path())) {
    EXPECT_TRUE(name == "in" || name == "out" || name == kBystander) << "a file was left: " << name;
  }
  if (measured && row.memory->rss_growth_kb) {
    check_resident_set(row, result, *row.memory->rss_growth_kb);
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique
// within a table.
std::string row_name(const testing::TestParamInfo<CliRow>& info) { return info.param.name; }

// Without this overload GoogleTest would print a failing row as raw bytes of the object.
void PrintTo(const CliRow& row, std::ostream* os) { *os << row.name; }
