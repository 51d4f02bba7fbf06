// The locks over flock() (LockFileEx() on Windows). A lock that is not free at once is asked for
// again at growing intervals for a second, and then, once the wait has been told, waited for.
#include "platform/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/console.h"
#include "platform/file_stream.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>

#include <ctime>
#endif

namespace {

enum class Attempt { kTaken, kBusy, kUnsupported };

#ifdef _WIN32
void pause_for(std::chrono::milliseconds pause) { ::Sleep(static_cast<DWORD>(pause.count())); }

Attempt try_lock(int fd, LockKind kind, bool wait) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return Attempt::kUnsupported;
  DWORD flags = kind == LockKind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  if (!wait) flags |= LOCKFILE_FAIL_IMMEDIATELY;
  OVERLAPPED all{};
  if (::LockFileEx(handle, flags, 0, MAXDWORD, MAXDWORD, &all) != 0) return Attempt::kTaken;
  return ::GetLastError() == ERROR_LOCK_VIOLATION ? Attempt::kBusy : Attempt::kUnsupported;
}
#else
void pause_for(std::chrono::milliseconds pause) {
  timespec time{};
  time.tv_sec = static_cast<time_t>(pause.count() / 1000);
  time.tv_nsec = static_cast<long>(pause.count() % 1000 * 1000000);
  ::nanosleep(&time, nullptr);
}

Attempt try_lock(int fd, LockKind kind, bool wait) {
  const int operation = (kind == LockKind::kExclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
  while (::flock(fd, operation) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? Attempt::kBusy : Attempt::kUnsupported;
  }
  return Attempt::kTaken;
}
#endif

// The wait is told on standard error, whatever the console's sink: standard output may be the
// data, or read by a script that waits for the run's last line.
void tell_the_wait(const char* name) {
  StandardStream& error = StandardStream::error();
  const FixedLine line = format_text(kWaitingForLock, name);
  const std::string_view text = line;
  error.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  error.write(std::span(reinterpret_cast<const std::uint8_t*>("\r\n"), 2));
  error.flush();
}

}  // namespace

bool lock_file(int fd, LockKind kind, const char* name) {
  using std::chrono::milliseconds;
  Attempt attempt = try_lock(fd, kind, false);
  // Asked again after 1 ms, 2 ms, 4 ms and so on up to 64 ms apart: a lock held for a moment, by
  // another run of this tool, is had soon after it goes.
  const auto told_after = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  milliseconds pause(1);
  while (attempt == Attempt::kBusy && std::chrono::steady_clock::now() < told_after) {
    pause_for(pause);
    pause = std::min(pause * 2, milliseconds(64));
    attempt = try_lock(fd, kind, false);
  }
  if (attempt == Attempt::kBusy) {
    tell_the_wait(name);
    attempt = try_lock(fd, kind, true);
  }
  return attempt == Attempt::kTaken;
}

#ifdef _WIN32
void unlock_file(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  OVERLAPPED all{};
  if (handle != INVALID_HANDLE_VALUE) ::UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &all);
}
#endif
