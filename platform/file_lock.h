// Advisory locks on the files a run reads and writes: an input is read under a shared lock, an
// output takes its new bytes under an exclusive one, so that no run reads a file while another
// run rewrites it, and no two runs rewrite one file together.
#pragma once

enum class LockKind { kShared, kExclusive };

/// Takes the lock of `kind` on the file open as `fd`, waiting for another program's to go. After
/// a second of waiting, one line on standard error names the file by `name` and says that the
/// run waits; the wait goes on until the lock is free (an interrupt ends the run, the file as it
/// was). False when the file cannot be locked (a file system without locks): it is used without.
bool lock_file(int fd, LockKind kind, const char* name);

#ifdef _WIN32
/// Gives up the lock taken on `fd`. Elsewhere closing the file gives it up at once; Windows
/// does so only some time after.
void unlock_file(int fd);
#endif

/// The line that lock_file() prints when it waits, with the file's name for %s.
inline constexpr const char* kWaitingForLock =
    "%s is in use by another program: waiting until it is free (Ctrl+C stops, leaving the file "
    "as it was)";
