// peak_rss SECONDS FILE COMMAND [ARGS...]: runs COMMAND, stops it with SIGKILL after SECONDS
// (0: never), and writes "PEAK STATUS" to FILE: its peak resident set in kilobytes, and its
// exit status or -1 when a signal ended it. A process's peak counts the pages it had before
// exec too, which for a child of the test binary are the test's; started from this small
// program instead, the command's figure is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const long seconds = std::strtol(argv[1], nullptr, 10);
  const pid_t pid = ::fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    ::execv(argv[3], argv + 3);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  for (long waited_ms = 0;; waited_ms += 10) {
    const pid_t done = ::wait4(pid, &status, seconds > 0 ? WNOHANG : 0, &usage);
    if (done == pid) break;
    // A wait that failed for good leaves nothing to report: the run counts as failed.
    if (done < 0 && errno != EINTR) return 2;
    if (done == 0 && waited_ms >= seconds * 1000) ::kill(pid, SIGKILL);
    if (done == 0) ::usleep(10000);
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) return 2;
  std::fprintf(out, "%ld %d\n", usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return std::fclose(out) == 0 ? 0 : 2;
}
