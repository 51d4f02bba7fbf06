// TempDir, input files made piece by piece, and the runners of the real binary.
#include "tests/support/cli.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "tests/support/files.h"

namespace fs = std::filesystem;

// Runs the command under test as a child process in a scratch folder and reads its output back
// from files once it has ended. run_vosk and run_shell build an argument list and hand it to
// run_process, which forks, redirects, applies the limits and waits. An InputFile holds a recipe
// for its bytes, not the bytes: for_each_block makes them for writing, comparing and piping,
// except that a sparse file is written and compared by its head and its hole. Captured output lies
// beside the TempDir, so the folder holds only what the run left in it.
TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so it needs a writable buffer, which afterwards holds
  // the real name.
  std::string pattern = (fs::temp_directory_path() / "vosk-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Failures go into `error` instead of being thrown, because an exception leaving a destructor
  // would end the whole test program.
  std::error_code error;
  // A test may have taken the write permission away; give it back before removing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ / name, std::ios::binary) << bytes;
}

std::optional<std::string> TempDir::read(const std::string& name) const {
  std::ifstream file(path_ / name, std::ios::binary);
  // On Linux an ifstream can open a directory without failing, so the stream's state alone would
  // turn a folder into an empty file.
  if (!file || fs::is_directory(path_ / name)) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

InputFile InputFile::sparse(std::string head, std::uint64_t size) {
  InputFile file(std::move(head));
  // `size` includes the head: a head of 10 bytes and a size of 1000 give a hole of 990. It must
  // not be smaller than the head, as the unsigned subtraction would wrap.
  file.hole_ = size - file.head_.size();
  return file;
}

// Head and tail are passed on even when empty, so a block must accept an empty view.
template <typename Block>
bool InputFile::for_each_block(Block block) const {
  if (!block(std::string_view(head_))) return false;
  if (hole_ > 0) {
    // One megabyte of zeros serves every piece: a hole of 2.5 MiB goes out as 1, 1 and 0.5 MiB.
    const std::string zeros(std::size_t{1} << 20, '\0');
    for (std::uint64_t left = hole_; left > 0;) {
      const std::uint64_t now = std::min<std::uint64_t>(zeros.size(), left);
      if (!block(std::string_view(zeros).substr(0, now))) return false;
      left -= now;
    }
  }
  if (times_ > 0 && !repeated_.empty()) {
    // As many copies as make about a megabyte, handed on together.
    const std::uint64_t per_block = std::max<std::uint64_t>(1, (1 << 20) / repeated_.size());
    // Three bytes repeated 1000000 times give a per_block of 349525, and so blocks of 349525,
    // 349525 and 300950 copies. A piece longer than a megabyte would divide to 0; raising that to
    // 1 keeps the loop below advancing.
    std::string copies;
    for (std::uint64_t i = 0; i < std::min(per_block, times_); ++i) copies += repeated_;
    for (std::uint64_t left = times_; left > 0;) {
      const std::uint64_t now = std::min(per_block, left);
      if (!block(std::string_view(copies).substr(0, now * repeated_.size()))) return false;
      left -= now;
    }
  }
  return block(std::string_view(tail_));
}

void InputFile::write(const fs::path& path) const {
  if (!exists_) return;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  // Always asks for more: a failed write stays recorded in the stream, and the flush check below
  // reports it once for all blocks.
  const auto put = [&](std::string_view bytes) {
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return true;
  };
  if (hole_ > 0) {
    put(head_);
  } else {
    for_each_block(put);
  }
  if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
  if (hole_ > 0) {
    file.close();
    // Where the file system makes no hole of this size, holds_its_hole tells.
    std::error_code error;
    fs::resize_file(path, size(), error);
  }
}

bool InputFile::matches(const fs::path& path) const {
  std::error_code error;
  // The size must be compared first, since the loop below reads just the expected number of bytes
  // and would not notice extra ones behind them.
  if (!exists_ || !fs::is_regular_file(path) || fs::file_size(path, error) != size()) {
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (hole_ > 0) {
    std::string read(head_.size(), '\0');
    file.read(read.data(), static_cast<std::streamsize>(read.size()));
    return read == head_ && holds_its_hole(path);
  }
  std::string read;
  return for_each_block([&](std::string_view bytes) {
    read.resize(bytes.size());
    file.read(read.data(), static_cast<std::streamsize>(read.size()));
    return file.gcount() == static_cast<std::streamsize>(read.size()) && read == bytes;
  });
}

bool InputFile::holds_its_hole(const fs::path& path) const {
  struct stat info {};
  constexpr std::uint64_t kMegabyte = 1 << 20;
  // st_blocks counts units of 512 bytes in use. A head of 10 bytes allows one megabyte, an empty
  // head allows nothing at all.
  return ::stat(path.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) == size() &&
         static_cast<std::uint64_t>(info.st_blocks) * 512 <=
             (head_.size() + kMegabyte - 1) / kMegabyte * kMegabyte;
}

bool InputFile::feed(int fd) const {
  return for_each_block([fd](std::string_view bytes) {
    // A pipe may take only part of a write, so the rest is offered again until the view is empty.
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n <= 0) return false;  // the reader has gone
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  });
}

namespace {

// Runs argv[0] with the given arguments in `dir`, standard output and error to files. With
// `measured`, through the helper that measures the peak resident set and applies the time
// limit; else the time limit is not applied and the peak is this child's.
CliResult run_process(const TempDir& dir, const std::vector<std::string>& argv,
                      const ChildLimits& limits = {}, bool measured = false) {
  const std::string base = dir.path().string();
  const fs::path out = base + ".stdout";
  const fs::path err = base + ".stderr";
  const fs::path figures = base + ".peak";
  int feed_pipe[2] = {-1, -1};
  if (limits.standard_input != nullptr && ::pipe(feed_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::fflush(nullptr);  // or the children would write what the parent had buffered
  // A pipe holds little, so a parent that wrote the input itself could block before it got to wait
  // for the child. A process of its own does the writing.
  pid_t feeder = -1;
  if (limits.standard_input != nullptr) {
    feeder = ::fork();
    if (feeder < 0) throw std::runtime_error("fork failed");
    // The feeder gives up its read end, or its writes would not fail once the binary has stopped
    // reading. With SIGPIPE ignored that failure is an error return, which ends feed.
    if (feeder == 0) {
      ::close(feed_pipe[0]);
      std::signal(SIGPIPE, SIG_IGN);
      limits.standard_input->feed(feed_pipe[1]);
      ::_exit(0);
    }
  }
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A set-up step that fails ends the child with 127. The caller sees that status, or -2 in a
    // measured run, because no figures were written.
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    if (!std::freopen(out.c_str(), "wb", stdout) || !std::freopen(err.c_str(), "wb", stderr)) {
      ::_exit(127);
    }
    if (limits.standard_input != nullptr) {
      if (::dup2(feed_pipe[0], STDIN_FILENO) < 0) ::_exit(127);
      ::close(feed_pipe[0]);
      ::close(feed_pipe[1]);
    } else if (!std::freopen("/dev/null", "rb", stdin)) {
      ::_exit(127);
    }
    // The limit outlasts both exec and fork, so it still holds for the binary when the helper
    // starts it.
    if (limits.address_space_bytes) {
      const rlimit limit{*limits.address_space_bytes, *limits.address_space_bytes};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
    }
    std::vector<std::string> words = argv;
    if (measured) {
      // With a limit of 5 seconds, `vosk t in out` becomes `helper 5 <base>.peak vosk t in out`.
      words.insert(words.begin(),
                   {VOSK_PEAK_RSS, std::to_string(limits.seconds), figures.string()});
    }
    // These pointers reach into `words`, which must stay unchanged until exec; the closing null
    // pointer marks the end of the list.
    std::vector<char*> args;
    for (const std::string& a : words) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  // The parent must drop its write end, or the binary would never see the end of its input after
  // the feeder is done.
  if (limits.standard_input != nullptr) {
    ::close(feed_pipe[0]);
    ::close(feed_pipe[1]);
  }
  int wait_status = 0;
  rusage usage{};
  // wait4 returns the resource usage of this one child along with its status.
  if (::wait4(pid, &wait_status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  // The binary may have ended without reading everything, so the feeder is stopped rather than
  // waited out, then reaped so that no zombie stays.
  if (feeder > 0) {
    ::kill(feeder, SIGKILL);
    ::waitpid(feeder, nullptr, 0);
  }
  CliResult result;
  result.out = read_file(out);
  result.err = read_file(err);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  result.peak_rss_kb = usage.ru_maxrss;
  if (measured) {
    // The helper's figures are the binary's; a helper that could not run leaves none.
    result.status = -2;
    // Without a figures file both extractions fail and leave their targets alone. The status then
    // stays -2, which neither an exit status nor the -1 for a signal can be.
    std::ifstream(figures) >> result.peak_rss_kb >> result.status;
    fs::remove(figures);
  }
  fs::remove(out);
  fs::remove(err);
  return result;
}

// The command that runs vosk: the binary that was built, or what VOSK_TEST_COMMAND says
// (words separated by blanks, such as "valgrind -q /path/vosk" or "wine /path/vosk.exe").
std::vector<std::string> vosk_command() {
  const char* command = std::getenv("VOSK_TEST_COMMAND");
  if (command == nullptr || *command == '\0') return {VOSK_BINARY};
  // Quotes have no meaning here, so a path with a blank in it would become two words.
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

CliResult run_vosk(const TempDir& dir, const std::vector<std::string>& args,
                   const ChildLimits& limits) {
  std::vector<std::string> argv = vosk_command();
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(dir, argv, limits, !vosk_is_wrapped());
}

CliResult run_shell(const TempDir& dir, const std::string& command) {
  std::string words;
  // The words are joined by blanks, so a command line has to use $VOSK unquoted for the shell to
  // split them again. The variable is set in the test process itself and inherited by the child.
  for (const std::string& word : vosk_command()) words += (words.empty() ? "" : " ") + word;
  ::setenv("VOSK", words.c_str(), 1);
  return run_process(dir, {"/bin/bash", "-c", command});
}

// This must stay the same test as in vosk_command, where an empty value also counts as unset;
// run_vosk relies on it to choose the measured route.
bool vosk_is_wrapped() {
  const char* command = std::getenv("VOSK_TEST_COMMAND");
  return command != nullptr && *command != '\0';
}

bool vosk_is_sanitized() { return VOSK_SANITIZED; }
