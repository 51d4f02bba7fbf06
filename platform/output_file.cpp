// OutputFile over a file descriptor. How a regular file takes its new bytes: the part that lies
// beyond its old size goes first, since only that part needs room on the disk, and when it
// does not fit the file is cut back to its old size; then the old bytes are overwritten in
// place, and the file is cut to its new size. So the file keeps its inode, mode and links, and
// a full disk or a file-size limit leaves its old bytes as they were.
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>

#include "platform/file_stream.h"
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// An anonymous temporary file, gone once it is closed. On Windows the C library's tmpfile()
// makes its file in the root of the drive, where a user may not write: the user's folder for
// temporary files is taken instead.
std::FILE* open_temporary() {
#ifdef _WIN32
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH || ::GetTempFileNameW(folder, L"vsk", 0, name) == 0) {
    return nullptr;
  }
  std::FILE* file = ::_wfopen(name, L"w+bTD");  // T: kept in memory where it can be; D: deleted
  if (file == nullptr) ::DeleteFileW(name);
  return file;
#else
  return std::tmpfile();
#endif
}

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
// Writes [data, data + size) from where the file stands; the count written, or -1.
long long write_some(int fd, const std::uint8_t* data, std::size_t size) {
  return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30)));
}
bool seek_fd(int fd, std::uint64_t offset) {
  return ::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) >= 0;
}
int seek_stdio(std::FILE* file, std::uint64_t offset) {
  return ::_fseeki64(file, static_cast<long long>(offset), SEEK_SET);
}
#else
using FileInfo = struct stat;
int open_for_writing(const char* path) { return ::open(path, O_WRONLY | O_CREAT, 0666); }
int file_info(int fd, FileInfo& info) { return ::fstat(fd, &info); }
int close_fd(int fd) { return ::close(fd); }
int truncate_fd(int fd, std::uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)); }
long long write_some(int fd, const std::uint8_t* data, std::size_t size) {
  return ::write(fd, data, size);
}
bool seek_fd(int fd, std::uint64_t offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}
int seek_stdio(std::FILE* file, std::uint64_t offset) {
  return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET);
}
#endif

bool is_regular(const FileInfo& info) { return (info.st_mode & S_IFMT) == S_IFREG; }

// Writes all of [data, data + size) from where the file stands.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const long long n = write_some(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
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

inline constexpr std::size_t kFirstCapacity = 16384;

}  // namespace

std::unique_ptr<OutputFile> OutputFile::open(const char* path) {
  const int fd = open_for_writing(path);
  if (fd < 0) return nullptr;
  FileInfo info{};
  const bool held = file_info(fd, info) == 0 && is_regular(info);
  auto file = std::unique_ptr<OutputFile>(new (std::nothrow) OutputFile(fd, held));
  if (!file) {
    close_fd(fd);
    errno = ENOMEM;
  }
  return file;
}

OutputFile::~OutputFile() { close_file(); }

bool OutputFile::is_standard_output() const {
#ifdef _WIN32
  return false;  // the host gives no file numbers to compare
#else
  FileInfo output{};
  FileInfo standard{};
  return file_info(fd_, output) == 0 && is_regular(output) &&
         file_info(STDOUT_FILENO, standard) == 0 && output.st_dev == standard.st_dev &&
         output.st_ino == standard.st_ino;
#endif
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (failed_ || fd_ < 0 || bytes.empty()) return;
  if (!held_) {
    if (!write_all(fd_, bytes.data(), bytes.size())) failed_ = true;
    return;
  }
  hold(bytes);
}

// Memory first, grown by doubling; past kMemoryLimit, the temporary file.
void OutputFile::hold(std::span<const std::uint8_t> bytes) {
  const std::uint64_t needed = size_ + bytes.size();
  if (spill_ == nullptr && needed > capacity_) {
    if (needed <= kMemoryLimit || !memory_) {
      std::size_t capacity = std::max(capacity_, kFirstCapacity);
      while (capacity < needed && capacity < kMemoryLimit) capacity *= 2;
      std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[capacity]);
      if (!grown) {
        failed_ = out_of_memory_ = true;
        return;
      }
      if (size_ > 0) std::memcpy(grown.get(), memory_.get(), static_cast<std::size_t>(size_));
      memory_ = std::move(grown);
      capacity_ = capacity;
    }
    // The memory block stays, to copy the bytes back through when they are kept.
    if (needed > capacity_ && !spill(std::span(memory_.get(), static_cast<std::size_t>(size_)))) {
      return;
    }
  }
  if (spill_ != nullptr) {
    if (!spill(bytes)) return;
  } else {
    std::memcpy(memory_.get() + size_, bytes.data(), bytes.size());
  }
  size_ = needed;
}

// Appends to the temporary file, which is made on the first call; false when it fails.
bool OutputFile::spill(std::span<const std::uint8_t> bytes) {
  if (spill_ == nullptr) {
    errno = 0;
    spill_ = open_temporary();
    if (spill_ == nullptr) {
      failed_ = true;
      out_of_memory_ = errno == ENOMEM;
      return false;
    }
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), spill_) != bytes.size()) {
    failed_ = true;
    return false;
  }
  return true;
}

bool OutputFile::keep() {
  if (!held_) return close_file() && !failed_;
  const bool stored = !failed_ && keep_held();
  return close_file() && stored;
}

bool OutputFile::discard() {
  if (!held_) return close_file() && !failed_;
  close_file();
  return true;
}

bool OutputFile::keep_held() {
  FileInfo info{};
  if (file_info(fd_, info) != 0 || !within_size_limit(size_)) return false;
  const auto old_size = static_cast<std::uint64_t>(info.st_size);
  if (spill_ != nullptr && std::fflush(spill_) != 0) return false;
  // Beyond the old size first: if there is no room for it, the file gets its old size back.
  if (size_ > old_size && !store(old_size, size_)) {
    truncate_fd(fd_, old_size);
    return false;
  }
  // Then in place: the old bytes have their blocks already. Should a write fail here all the
  // same (a disk that gives out, a file system that copies on write), the file holds the new
  // bytes up to where it failed and the old ones behind them.
  if (!store(0, std::min(old_size, size_))) return false;
  return size_ >= old_size || truncate_fd(fd_, size_) == 0;
}

// Writes the new bytes [from, to) at their place in the file.
bool OutputFile::store(std::uint64_t from, std::uint64_t to) {
  if (from >= to) return true;
  if (!seek_fd(fd_, from)) return false;
  if (spill_ == nullptr) {
    return write_all(fd_, memory_.get() + from, static_cast<std::size_t>(to - from));
  }
  // From the temporary file, through the memory block, which is no longer needed for holding.
  if (seek_stdio(spill_, from) != 0) return false;
  for (std::uint64_t at = from; at < to;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_, to - at));
    if (std::fread(memory_.get(), 1, n, spill_) != n) return false;
    if (!write_all(fd_, memory_.get(), n)) return false;
    at += n;
  }
  return true;
}

bool OutputFile::close_file() {
  bool closed = true;
  if (spill_ != nullptr) {
    std::fclose(spill_);
    spill_ = nullptr;
  }
  if (fd_ >= 0) {
    closed = close_fd(fd_) == 0;
    fd_ = -1;
  }
  return closed;
}
