// TempDir and the runners of the real binary.
#include "tests/support/cli.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "vosk-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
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
  if (!file || fs::is_directory(path_ / name)) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

namespace {

std::string slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Runs argv[0] with the given arguments in `dir`, standard output and error to files.
CliResult run_process(const TempDir& dir, const std::vector<std::string>& argv) {
  const fs::path out = dir.path().parent_path() / (dir.path().filename().string() + ".stdout");
  const fs::path err = dir.path().parent_path() / (dir.path().filename().string() + ".stderr");
  std::fflush(nullptr);  // or the child would write what the parent had buffered
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    if (!std::freopen(out.c_str(), "wb", stdout) || !std::freopen(err.c_str(), "wb", stderr) ||
        !std::freopen("/dev/null", "rb", stdin)) {
      ::_exit(127);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  CliResult result;
  result.out = slurp(out);
  result.err = slurp(err);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  fs::remove(out);
  fs::remove(err);
  return result;
}

// The command that runs vosk: the binary that was built, or what VOSK_TEST_COMMAND says
// (words separated by blanks, such as "valgrind -q /path/vosk" or "wine /path/vosk.exe").
std::vector<std::string> vosk_command() {
  const char* command = std::getenv("VOSK_TEST_COMMAND");
  if (command == nullptr || *command == '\0') return {VOSK_BINARY};
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

CliResult run_vosk(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = vosk_command();
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(dir, argv);
}

CliResult run_shell(const TempDir& dir, const std::string& command) {
  std::string words;
  for (const std::string& word : vosk_command()) words += (words.empty() ? "" : " ") + word;
  ::setenv("VOSK", words.c_str(), 1);
  return run_process(dir, {"/bin/bash", "-c", command});
}
