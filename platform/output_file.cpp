// OutputFile over a file descriptor. How a regular file takes its new bytes: the part that lies
// beyond its old size goes first, since only that part needs room on the disk, and when it
// does not fit the file is cut back to its old size; then the old bytes are overwritten in
// place, and the file is cut to its new size. So the file keeps its inode, mode and links, and
// a full disk or a file-size limit leaves its old bytes as they were. While it takes them, no
// other run's keep of the same file may start, and no signal may end this run. Standard output
// is written through its own descriptor, from where it stands, as any program writes to it.
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/file_lock.h"
#include "platform/file_stream.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

inline constexpr std::int64_t kHere = -1;

#ifdef _WIN32
using FileInfo = struct _stat64;
int open_for_writing(const char* path) {
  return ::_wopen(wide_name(path).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int file_info(int fd, FileInfo& info) { return ::_fstat64(fd, &info); }
int close_fd(int fd) { return ::_close(fd); }
int truncate_fd(int fd, std::uint64_t size) {
  return ::_chsize_s(fd, static_cast<long long>(size)) == 0 ? 0 : -1;
}
// Writes [data, data + size) at `offset`, or from where the file stands when it is kHere; the
// count written, or -1.
long long write_some(int fd, const std::uint8_t* data, std::size_t size, std::int64_t offset) {
  if (offset != kHere && ::_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
  return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30)));
}
#else
using FileInfo = struct stat;
int open_for_writing(const char* path) { return ::open(path, O_WRONLY | O_CREAT, 0666); }
int file_info(int fd, FileInfo& info) { return ::fstat(fd, &info); }
int close_fd(int fd) { return ::close(fd); }
int truncate_fd(int fd, std::uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)); }
long long write_some(int fd, const std::uint8_t* data, std::size_t size, std::int64_t offset) {
  return offset == kHere ? ::write(fd, data, size)
                         : ::pwrite(fd, data, size, static_cast<off_t>(offset));
}
#endif

bool is_regular(const FileInfo& info) { return (info.st_mode & S_IFMT) == S_IFREG; }

// Writes all of [data, data + size) at `offset`, or from where the file stands (kHere).
bool write_all(int fd, const std::uint8_t* data, std::size_t size, std::int64_t offset = kHere) {
  while (size > 0) {
    const long long n = write_some(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    if (offset != kHere) offset += n;
  }
  return true;
}

// A file may be no larger than the process's limit: bytes past it would not be stored.
bool within_size_limit([[maybe_unused]] std::uint64_t size) {
#ifdef _WIN32
  return true;
#else
  rlimit limit{};
  return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         size <= limit.rlim_cur;
#endif
}

// The room that the held bytes get first: as much as the file held, within these bounds (a
// conversion done again writes about what it wrote the time before), else 16 KB.
inline constexpr std::size_t kFirstCapacity = 16384;
inline constexpr std::uint64_t kLeastOldSize = 4096;
inline constexpr std::uint64_t kMostOldSize = 65536;

std::size_t first_capacity(std::uint64_t old_size) {
  if (old_size < kLeastOldSize) return kFirstCapacity;
  return static_cast<std::size_t>(std::min(old_size, kMostOldSize));
}

// Held while a regular file takes its new bytes. Every run takes the file's lock, waiting for
// another run's keep of it, or its reading of it, to end, so that the file ends as one run's
// bytes, never a mix, and no run reads it half rewritten. Then every signal that can be held
// is (all but SIGKILL and SIGSTOP): one that comes while the file is between its old bytes and
// its new ones takes effect once it holds the new ones, and the run ends as it would have,
// with the file whole. The wait for the lock is outside: an interrupt ends it, the file as it
// was.
class KeepGuard {
 public:
  KeepGuard(int fd, const char* name) : fd_(fd) {
    // A file system without locks keeps the file all the same.
    locked_ = lock_file(fd, LockKind::kExclusive, name);
#ifndef _WIN32
    sigset_t held;
    ::sigfillset(&held);
    ::sigprocmask(SIG_BLOCK, &held, &saved_);
#endif
  }
  // The lock goes with the file, which is closed next.
  ~KeepGuard() {
#ifdef _WIN32
    if (locked_) unlock_file(fd_);
#else
    ::sigprocmask(SIG_SETMASK, &saved_, nullptr);  // a signal held meanwhile takes effect here
#endif
  }
  KeepGuard(const KeepGuard&) = delete;
  KeepGuard& operator=(const KeepGuard&) = delete;

 private:
  [[maybe_unused]] int fd_;
  [[maybe_unused]] bool locked_;
#ifndef _WIN32
  sigset_t saved_{};
#endif
};

#ifdef __EMSCRIPTEN__
// Under node the file layer knows standard output by no file number, and copies a descriptor by
// opening its name again: standard output is known by its names, and written through
// descriptor 1 itself, as the bytes come, which the run leaves open.
bool names_standard_output(std::string_view path) {
  return path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}
#endif

}  // namespace

std::unique_ptr<OutputFile> OutputFile::open(const char* path) {
#ifdef __EMSCRIPTEN__
  if (names_standard_output(path)) {
    auto file = std::unique_ptr<OutputFile>(new (std::nothrow) OutputFile(STDOUT_FILENO, false));
    if (!file) {
      errno = ENOMEM;
      return file;
    }
    file->name_ = path;
    file->standard_output_ = true;
    file->closes_ = false;
    return file;
  }
#endif
  int fd = open_for_writing(path);
  if (fd < 0) return nullptr;
  FileInfo info{};
  const bool known = file_info(fd, info) == 0;
  bool standard_output = false;
#ifndef _WIN32
  // Standard output by another name (/dev/stdout, /dev/fd/1): opened again, a file would be
  // written from its start, over what the shell's file holds before this run's bytes, or
  // beside a file opened to append. Its own descriptor is written instead, from where it
  // stands; the copy made of it shares its place.
  FileInfo standard{};
  standard_output = known && file_info(STDOUT_FILENO, standard) == 0 && same_file(info, standard);
  if (standard_output) {
    const int own = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
      close_fd(fd);
      return nullptr;
    }
    close_fd(fd);
    fd = own;
    info = standard;
  }
#endif
  auto file =
      std::unique_ptr<OutputFile>(new (std::nothrow) OutputFile(fd, known && is_regular(info)));
  if (!file) {
    close_fd(fd);
    errno = ENOMEM;
    return file;
  }
  file->name_ = path;
  file->standard_output_ = standard_output;
  if (file->regular_)
    file->first_capacity_ = first_capacity(static_cast<std::uint64_t>(info.st_size));
  return file;
}

OutputFile::~OutputFile() { close_file(); }

void OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (failed_ || fd_ < 0 || bytes.empty()) return;
  if (!regular_) {
    if (!write_all(fd_, bytes.data(), bytes.size())) failed_ = true;
    return;
  }
  hold(bytes);
}

// In memory, grown by doubling.
void OutputFile::hold(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > capacity_ - size_) {
    std::size_t capacity = capacity_ > 0 ? capacity_ : first_capacity_;
    while (capacity - size_ < bytes.size()) capacity *= 2;
    std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[capacity]);
    if (!grown) {
      failed_ = out_of_memory_ = true;
      return;
    }
    if (size_ > 0) std::memcpy(grown.get(), memory_.get(), size_);
    memory_ = std::move(grown);
    capacity_ = capacity;
  }
  std::memcpy(memory_.get() + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

bool OutputFile::keep() {
  if (!regular_) return close_file() && !failed_;
  const bool stored = !failed_ && keep_held();
  return close_file() && stored;
}

bool OutputFile::discard() {
  if (!regular_) return close_file() && !failed_;
  close_file();
  return true;
}

bool OutputFile::keep_held() {
  if (standard_output_) return append_held();
  if (!within_size_limit(size_)) return false;
  const KeepGuard guard(fd_, name_);
  // The old size as it is now that no other run is keeping the file.
  FileInfo info{};
  if (file_info(fd_, info) != 0) return false;
  const auto old_size = static_cast<std::uint64_t>(info.st_size);
  // Beyond the old size first: if there is no room for it, the file gets its old size back.
  if (size_ > old_size && !store(old_size, size_)) {
    truncate_fd(fd_, old_size);
    return false;
  }
  // Then in place: the old bytes have their blocks already. Should a write fail here all the
  // same (a disk that gives out, a file system that copies on write), the file holds the new
  // bytes up to where it failed and the old ones behind them.
  if (!store(0, std::min<std::uint64_t>(old_size, size_))) return false;
  return size_ >= old_size || truncate_fd(fd_, size_) == 0;
}

// Standard output as a regular file: the bytes go where the descriptor stands (at the end, for a
// file opened to append), after whatever the shell's file holds. Should they not all fit, a
// file that they were making longer gets its old size back.
bool OutputFile::append_held() {
  const KeepGuard guard(fd_, name_);
  FileInfo info{};
  if (file_info(fd_, info) != 0) return false;
  const auto old_size = static_cast<std::uint64_t>(info.st_size);
#ifdef _WIN32
  const std::int64_t here = ::_lseeki64(fd_, 0, SEEK_CUR);
#else
  const std::int64_t here = (::fcntl(fd_, F_GETFL) & O_APPEND) != 0
                                ? static_cast<std::int64_t>(old_size)
                                : ::lseek(fd_, 0, SEEK_CUR);
#endif
  if (here < 0 || !within_size_limit(static_cast<std::uint64_t>(here) + size_)) return false;
  if (write_all(fd_, memory_.get(), size_)) return true;
  if (static_cast<std::uint64_t>(here) >= old_size) {
    truncate_fd(fd_, static_cast<std::uint64_t>(here));
#ifndef _WIN32
    ::lseek(fd_, here, SEEK_SET);
#endif
  }
  return false;
}

// Writes the new bytes [from, to) at their place in the file.
bool OutputFile::store(std::uint64_t from, std::uint64_t to) {
  if (from >= to) return true;
  return write_all(fd_, memory_.get() + from, static_cast<std::size_t>(to - from),
                   static_cast<std::int64_t>(from));
}

bool OutputFile::close_file() {
  bool closed = true;
  if (fd_ >= 0) {
    closed = !closes_ || close_fd(fd_) == 0;
    fd_ = -1;
  }
  return closed;
}
