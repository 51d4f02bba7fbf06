// Running the real vosk binary in a fresh temporary folder, for the command-line tables.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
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

struct CliResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error: always expected empty
  int status = -1;
};

/// Runs the vosk binary in `dir` with `args` (no shell in between). The environment variable
/// VOSK_TEST_COMMAND, when set, gives the command instead: a wrapper such as valgrind, or
/// another build of the binary.
CliResult run_vosk(const TempDir& dir, const std::vector<std::string>& args);
/// Runs a shell command line in `dir`, with $VOSK set to the binary, for what needs a shell
/// (a pipe as the input, a device as the output).
CliResult run_shell(const TempDir& dir, const std::string& command);
