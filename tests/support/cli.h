// Running the real vosk binary in a fresh temporary folder, for the command-line tables.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// A temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void write(const std::string& name, const std::string& bytes) const;
  /// The file's bytes, or nothing when it does not exist.
  std::optional<std::string> read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

/// How the bytes of an input file are made: no file at all, or `head`, then `repeated` written
/// `times` times, then `tail`. The file is written, and compared, a block at a time, so an
/// input of gigabytes is never held whole. Or `head` and a hole behind it: a sparse file.
class InputFile {
 public:
  InputFile(std::nullopt_t /*absent*/) {}  // NOLINT: a row gives kAbsent
  InputFile(std::string bytes)             // NOLINT: a row gives a plain string
      : exists_(true), head_(std::move(bytes)) {}
  InputFile(const char* bytes) : InputFile(std::string(bytes)) {}  // NOLINT: or a literal
  InputFile(std::string head, std::string repeated, std::uint64_t times, std::string tail)
      : exists_(true),
        head_(std::move(head)),
        repeated_(std::move(repeated)),
        times_(times),
        tail_(std::move(tail)) {}

  /// `head`, then zeros up to `size` bytes that are not written: a hole, where the file system
  /// makes one (holds_its_hole tells), so that a file of gigabytes takes no room.
  static InputFile sparse(std::string head, std::uint64_t size);

  bool exists() const { return exists_; }
  bool is_sparse() const { return hole_ > 0; }
  std::uint64_t size() const {
    return head_.size() + hole_ + repeated_.size() * times_ + tail_.size();
  }
  /// Creates or replaces the file at `path` with these bytes; nothing when there are none.
  void write(const std::filesystem::path& path) const;
  /// Whether the file at `path` holds exactly these bytes. A hole is not read back: the file
  /// must still have it.
  bool matches(const std::filesystem::path& path) const;
  /// Whether the file at `path` has this size and takes no more room than its head needs
  /// (rounded up to a megabyte): its hole is one.
  bool holds_its_hole(const std::filesystem::path& path) const;
  /// Writes the bytes to the file descriptor `fd`; false when it stops taking them.
  bool feed(int fd) const;

 private:
  // Calls `block` with the bytes in order, in pieces of about a megabyte at most (a head or
  // tail goes whole); stops early when it returns false. False when it was stopped.
  template <typename Block>
  bool for_each_block(Block block) const;

  bool exists_ = false;
  std::string head_;
  std::uint64_t hole_ = 0;  // zeros behind the head, not written
  std::string repeated_;
  std::uint64_t times_ = 0;
  std::string tail_;
};

struct CliResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error, byte for byte
  int status = -1;  // -1: a signal ended it
  /// The binary's peak resident set in kilobytes. Unwrapped, it is started from a small helper
  /// process (support/peak_rss.cpp), so that the figure holds its own pages alone; through a
  /// VOSK_TEST_COMMAND wrapper, the wrapper's.
  long peak_rss_kb = -1;
};

/// Limits set on the child before it runs the binary, and what it reads.
struct ChildLimits {
  std::optional<std::uint64_t> address_space_bytes;  // RLIMIT_AS
  /// When not 0, the binary is stopped with SIGKILL after this many seconds.
  unsigned seconds = 0;
  /// When set, its bytes reach the binary's standard input through a pipe as they are made
  /// (else standard input is /dev/null).
  const InputFile* standard_input = nullptr;
};

/// Runs the vosk binary in `dir` with `args` (no shell in between). The environment variable
/// VOSK_TEST_COMMAND, when set, gives the command instead: a wrapper such as valgrind, or
/// another build of the binary.
CliResult run_vosk(const TempDir& dir, const std::vector<std::string>& args,
                   const ChildLimits& limits = {});
/// Runs a shell command line in `dir`, with $VOSK set to the binary, for what needs a shell
/// (a pipe as the input, a device as the output).
CliResult run_shell(const TempDir& dir, const std::string& command);

/// VOSK_TEST_COMMAND runs the binary through a wrapper, whose memory is not the binary's.
bool vosk_is_wrapped();
/// The binary was built with sanitizers, whose shadow memory takes terabytes of address space.
bool vosk_is_sanitized();
