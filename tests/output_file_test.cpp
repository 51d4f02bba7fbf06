// OutputFile on real files in a temporary folder: what keep() and discard() leave of an existing
// file; a file-size limit at keep(), no file descriptor left, and another keep of the same file
// under way, each in a child process of its own; a fifo and /dev/null, which take the bytes as
// they come; which files are standard output's.
#include "platform/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "tests/support/cli.h"

namespace {

constexpr std::size_t kMb = std::size_t{1} << 20;
constexpr std::size_t kLarge = kMb + kMb / 2;  // more than a listing or an image ever needs

// Bytes that do not repeat in step with any block size, different for each seed, so that a
// byte from the wrong place or from the old file shows.
std::string pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 251 + seed) % 256);
  return bytes;
}

std::span<const std::uint8_t> span_of(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Writes `bytes` in pieces of at most `piece` bytes.
void write_in_pieces(OutputFile& file, const std::string& bytes, std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    file.write(span_of(bytes).subspan(at, std::min(piece, bytes.size() - at)));
  }
}

struct stat stat_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) ADD_FAILURE() << "cannot stat " << path;
  return info;
}

// An existing file "out" with its old bytes, a mode other than the one open() would give, an
// old modification time and a second link, "link".
struct OldFile {
  OldFile(const TempDir& dir, const std::string& bytes)
      : path((dir / "out").string()), link((dir / "link").string()), old(bytes) {
    dir.write("out", bytes);
    EXPECT_EQ(::chmod(path.c_str(), 0640), 0);
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(::link(path.c_str(), link.c_str()), 0);
    before = stat_of(path);
  }

  // The file is the same one, with the same mode and links, and holds `bytes`, seen through
  // either name.
  void expect_same_file_holding(const TempDir& dir, const std::string& bytes) const {
    const struct stat after = stat_of(path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_TRUE(dir.read("out") == bytes) << "out holds " << dir.read("out").value_or("").size()
                                          << " bytes, not the " << bytes.size() << " expected";
    EXPECT_TRUE(dir.read("link") == bytes);
  }

  // Also its modification time: nothing was written to it.
  void expect_untouched(const TempDir& dir) const {
    expect_same_file_holding(dir, old);
    const struct stat after = stat_of(path);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }

  std::string path;
  std::string link;
  std::string old;
  struct stat before {};
};

// A row's name, its blanks and commas made underscores, for the test's name.
template <typename Row>
std::string name_of(const testing::TestParamInfo<Row>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  }
  return name;
}

// A row prints as its name.
template <typename Row>
void print_name(const Row& row, std::ostream* os) {
  *os << row.name;
}

struct Row {
  const char* name;
  std::size_t old_size;
  std::size_t new_size;
  std::size_t piece;  // the size of each write
};

constexpr Row kRows[] = {
    {"shorter", 5000, 3000, 7},
    {"equal", 5000, 5000, 4096},
    {"longer", 5000, 70000, 1000},
    {"nothing over a file", 5000, 0, 1},
    {"the first block exactly", 10, 16384, 4096},
    {"one byte past the first block", 10, 16385, 4096},
    // The first block is as large as the old file, within 4 KB and 64 KB.
    {"one byte past the old size", 8192, 8193, 512},
    {"one byte past the most room an old file gives", 100000, 65537, 4096},
    {"large, shorter than 3 MB", 3 * kMb, kLarge, 100000},
    {"large, equal", kLarge, kLarge, 300000},
    {"large, longer than 10 bytes, in one write", 10, kLarge, kLarge},
};

void PrintTo(const Row& row, std::ostream* os) { print_name(row, os); }

class Kept : public testing::TestWithParam<Row> {};

TEST_P(Kept, HoldsTheNewBytesInTheSameFile) {
  const Row& row = GetParam();
  const TempDir dir;
  const OldFile out(dir, pattern(row.old_size, 1));
  const std::string bytes = pattern(row.new_size, 2);
  const std::unique_ptr<OutputFile> file = OutputFile::open(out.path.c_str());
  ASSERT_TRUE(file);
  write_in_pieces(*file, bytes, row.piece);
  // Nothing reaches the file before keep().
  out.expect_untouched(dir);
  EXPECT_FALSE(file->failed());
  EXPECT_TRUE(file->keep());
  out.expect_same_file_holding(dir, bytes);
}

class Discarded : public testing::TestWithParam<Row> {};

TEST_P(Discarded, LeavesTheFileAsItWas) {
  const Row& row = GetParam();
  const TempDir dir;
  const OldFile out(dir, pattern(row.old_size, 1));
  const std::unique_ptr<OutputFile> file = OutputFile::open(out.path.c_str());
  ASSERT_TRUE(file);
  write_in_pieces(*file, pattern(row.new_size, 2), row.piece);
  EXPECT_FALSE(file->failed());
  EXPECT_TRUE(file->discard());
  out.expect_untouched(dir);
}

INSTANTIATE_TEST_SUITE_P(Table, Kept, testing::ValuesIn(kRows), name_of<Row>);
INSTANTIATE_TEST_SUITE_P(Table, Discarded, testing::ValuesIn(kRows), name_of<Row>);

TEST(OutputFile, NewNameIsCreatedEmptyAndLeftSoByDiscard) {
  const TempDir dir;
  const std::string path = (dir / "out").string();
  const std::unique_ptr<OutputFile> file = OutputFile::open(path.c_str());
  ASSERT_TRUE(file);
  write_in_pieces(*file, pattern(kLarge, 2), 100000);
  EXPECT_TRUE(file->discard());
  EXPECT_EQ(dir.read("out"), "");
}

TEST(OutputFile, NewNameTakesTheBytesOnKeep) {
  const TempDir dir;
  const std::string path = (dir / "out").string();
  const std::string bytes = pattern(kLarge, 2);
  const std::unique_ptr<OutputFile> file = OutputFile::open(path.c_str());
  ASSERT_TRUE(file);
  write_in_pieces(*file, bytes, 100000);
  EXPECT_TRUE(file->keep());
  EXPECT_TRUE(dir.read("out") == bytes);
}

// Runs `body` in a child process, so that the limits it sets leave this one alone; what it
// returns is the child's complaint, nullptr for none.
std::string in_a_child(const std::function<const char*()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(channel[0]);
    const char* complaint = body();
    if (complaint != nullptr) {
      [[maybe_unused]] const ssize_t n = ::write(channel[1], complaint, std::strlen(complaint));
    }
    ::_exit(complaint == nullptr ? 0 : 1);
  }
  ::close(channel[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(channel[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return "waitpid failed";
  if (!WIFEXITED(status))
    return "the child was ended by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0 && said.empty()) return "the child failed";
  return said;
}

bool set_limit(int resource, rlim_t value) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0) return false;
  limit.rlim_cur = value;
  return ::setrlimit(resource, &limit) == 0;
}

// A file-size limit, set after the bytes are held, below their size: keep() stores none of
// them, whether the old file is shorter or longer than the limit, or than the new bytes.
struct SizeLimit {
  const char* name;
  std::size_t old_size;
  std::size_t new_size;
  rlim_t limit;
};

constexpr SizeLimit kSizeLimits[] = {
    {"over 10 bytes", 10, 100000, 65536},
    {"over a file larger than the limit", 200000, 300000, 150000},
    {"large, over 10 bytes", 10, kLarge, kMb},
    {"large, over 3 MB", 3 * kMb, kLarge, kMb},
};

void PrintTo(const SizeLimit& row, std::ostream* os) { print_name(row, os); }

class KeptOverTheSizeLimit : public testing::TestWithParam<SizeLimit> {};

TEST_P(KeptOverTheSizeLimit, LeavesTheOldBytes) {
  const SizeLimit& row = GetParam();
  const TempDir dir;
  const OldFile out(dir, pattern(row.old_size, 1));
  const std::string said = in_a_child([&]() -> const char* {
    std::signal(SIGXFSZ, SIG_IGN);
    const std::unique_ptr<OutputFile> file = OutputFile::open(out.path.c_str());
    if (!file) return "cannot open";
    write_in_pieces(*file, pattern(row.new_size, 2), 50000);
    if (file->failed()) return "failed() is true before the limit";
    if (!set_limit(RLIMIT_FSIZE, row.limit)) return "cannot set the limit";
    if (file->keep()) return "keep() is true";
    return nullptr;
  });
  EXPECT_EQ(said, "");
  out.expect_same_file_holding(dir, out.old);
}

INSTANTIATE_TEST_SUITE_P(Table, KeptOverTheSizeLimit, testing::ValuesIn(kSizeLimits),
                         name_of<SizeLimit>);

// A fifo is not held: each write reaches the reader at once, and discard() takes nothing back.
TEST(OutputFile, FifoTakesTheBytesAsTheyCome) {
  const TempDir dir;
  const std::string path = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::unique_ptr<OutputFile> file = OutputFile::open(path.c_str());
  ASSERT_TRUE(file);
  for (const std::string piece : {"first", "second"}) {
    file->write(span_of(piece));
    char buffer[16] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), static_cast<ssize_t>(piece.size()));
    EXPECT_EQ(std::string(buffer), piece);
  }
  EXPECT_FALSE(file->failed());
  EXPECT_TRUE(file->discard());
  ::close(reader);
}

// A fifo whose reader has gone refuses the bytes: failed(), and keep() and discard() say so.
TEST(OutputFile, FifoWithoutAReaderFails) {
  const TempDir dir;
  const std::string path = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const std::string said = in_a_child([&]() -> const char* {
    std::signal(SIGPIPE, SIG_IGN);
    for (const bool keep : {true, false}) {
      const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
      if (reader < 0) return "cannot open the reader";
      const std::unique_ptr<OutputFile> file = OutputFile::open(path.c_str());
      if (!file) return "cannot open";
      ::close(reader);
      file->write(span_of("bytes"));
      if (!file->failed()) return "failed() is false";
      if (keep ? file->keep() : file->discard()) return "keep() or discard() is true";
    }
    return nullptr;
  });
  EXPECT_EQ(said, "");
}

TEST(OutputFile, DevNullTakesEverything) {
  for (const bool keep : {true, false}) {
    const std::unique_ptr<OutputFile> file = OutputFile::open("/dev/null");
    ASSERT_TRUE(file);
    write_in_pieces(*file, pattern(kLarge, 2), 100000);
    EXPECT_FALSE(file->failed());
    EXPECT_TRUE(keep ? file->keep() : file->discard());
  }
  EXPECT_TRUE(S_ISCHR(stat_of("/dev/null").st_mode));
}

// Keeping needs no file descriptor beyond the file's own: with none left, the bytes are kept.
TEST(OutputFile, KeepsWithNoFileDescriptorLeft) {
  const TempDir dir;
  const OldFile out(dir, pattern(3 * kMb, 1));
  const std::string bytes = pattern(kLarge, 2);
  const std::string said = in_a_child([&]() -> const char* {
    // UndefinedBehaviorSanitizer checks the type of an object it has not seen through a pipe,
    // which it cannot make once no file descriptor is left: a file written and kept first
    // shows it the types that the calls below go through.
    if (const std::unique_ptr<OutputFile> first = OutputFile::open((dir / "first").c_str())) {
      first->write(span_of("bytes"));
      if (first->failed() || !first->keep()) return "cannot keep first";
    }
    const std::unique_ptr<OutputFile> file = OutputFile::open(out.path.c_str());
    if (!file) return "cannot open";
    if (!set_limit(RLIMIT_NOFILE, 0)) return "cannot set the limit";
    write_in_pieces(*file, bytes, 100000);
    if (file->failed()) return "failed() is true";
    if (!file->keep()) return "keep() is false";
    return nullptr;
  });
  EXPECT_EQ(said, "");
  out.expect_same_file_holding(dir, bytes);
}

// Another keep of the same file under way (its lock held here): keep() waits for it to end
// before it touches the file, then stores its bytes whole.
TEST(OutputFile, KeepWaitsForAnotherKeepOfTheFile) {
  const TempDir dir;
  const OldFile out(dir, pattern(5000, 1));
  const std::string bytes = pattern(3000, 2);
  const int other = ::open(out.path.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::unique_ptr<OutputFile> file = OutputFile::open(out.path.c_str());
    if (!file) ::_exit(2);
    file->write(span_of(bytes));
    ::_exit(file->keep() ? 0 : 1);
  }
  ::usleep(200000);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "keep() did not wait for the lock";
  out.expect_untouched(dir);
  ASSERT_EQ(::flock(other, LOCK_UN), 0);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(other);
  out.expect_same_file_holding(dir, bytes);
}

// is_standard_output(): the file, pipe or device that standard output writes to, by any name,
// and no other.
TEST(OutputFile, KnowsTheFileOfStandardOutput) {
  const TempDir dir;
  dir.write("stdout", "");
  dir.write("other", "");
  ASSERT_EQ(::symlink("stdout", (dir / "link").c_str()), 0);
  struct Case {
    const char* standard_output;  // the file that standard output is opened on ("": a pipe)
    const char* same;             // a name of that file
    const char* other;            // a name of another one
  };
  const std::string stdout_path = (dir / "stdout").string();
  const std::string link_path = (dir / "link").string();
  const std::string other_path = (dir / "other").string();
  const Case cases[] = {
      {stdout_path.c_str(), stdout_path.c_str(), other_path.c_str()},
      {stdout_path.c_str(), link_path.c_str(), "/dev/null"},
      {"", "/dev/stdout", other_path.c_str()},
      {"", "/dev/fd/1", "/dev/null"},
      {"/dev/null", "/dev/null", other_path.c_str()},
      {"/dev/null", "/dev/stdout", "/dev/zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(*c.standard_output != '\0' ? c.standard_output : "a pipe") + ", " +
                 c.same);
    const std::string said = in_a_child([&]() -> const char* {
      int fd = -1;
      int channel[2];
      if (*c.standard_output == '\0') {
        if (::pipe(channel) != 0) return "cannot make a pipe";
        fd = channel[1];
      } else {
        fd = ::open(c.standard_output, O_WRONLY);
      }
      if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) return "cannot redirect standard output";
      const std::unique_ptr<OutputFile> same = OutputFile::open(c.same);
      const std::unique_ptr<OutputFile> other = OutputFile::open(c.other);
      if (!same || !other) return "cannot open";
      if (!same->is_standard_output()) return "the file of standard output is not known";
      if (other->is_standard_output()) return "another file is taken for standard output";
      return nullptr;
    });
    EXPECT_EQ(said, "");
  }
}

}  // namespace
