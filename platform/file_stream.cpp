// The file streams: the named file over its file descriptor, with a read buffer of its own; the
// standard streams over the C library's FILE.
#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>

#include "platform/file_lock.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>
#else
#include <poll.h>
#include <unistd.h>
#endif

#ifdef _WIN32
// Names come in UTF-8 (driver/main.cpp). Windows is asked for files by their UTF-16 names,
// which hold any character, where the char functions would take only the ANSI code page's.
std::wstring wide_name(const char* name) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(), size);
  wide.pop_back();  // the terminating zero
  return wide;
}
#endif

namespace {

#ifdef _WIN32
using FileInfo = struct _stat64;
int file_info(int fd, FileInfo& info) { return ::_fstat64(fd, &info); }
int open_file(const char* path) { return ::_wopen(wide_name(path).c_str(), _O_RDONLY | _O_BINARY); }
long long read_some(int fd, std::uint8_t* into, std::size_t size) {
  return ::_read(fd, into, static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30)));
}
std::int64_t seek_file(int fd, std::int64_t offset, int whence) {
  return ::_lseeki64(fd, offset, whence);
}
int close_file(int fd) { return ::_close(fd); }
#else
using FileInfo = struct stat;
int file_info(int fd, FileInfo& info) { return ::fstat(fd, &info); }
int open_file(const char* path) { return ::open(path, O_RDONLY); }
long long read_some(int fd, std::uint8_t* into, std::size_t size) { return ::read(fd, into, size); }
std::int64_t seek_file(int fd, std::int64_t offset, int whence) {
  return ::lseek(fd, static_cast<off_t>(offset), whence);
}
int close_file(int fd) { return ::close(fd); }
#endif

}  // namespace

std::unique_ptr<FileInput> FileInput::open(const char* path) {
  const int fd = open_file(path);
  if (fd < 0) return nullptr;
  // A directory cannot be read. A regular file's size is known from here on, so that seeking
  // from its end, and back, needs no call until the next read.
  FileInfo info{};
  if (file_info(fd, info) != 0 || (info.st_mode & S_IFMT) == S_IFDIR) {
    close_file(fd);
    errno = EISDIR;
    return nullptr;
  }
  // A regular file is read under a shared lock, taken before its first byte, so that another
  // run's keep of it waits until the conversion has read it whole, and a keep going on finishes
  // first: the conversion reads either the old bytes or the new. Its size is known once the lock
  // is had. Where no lock can be had, the file is read as it comes.
  if ((info.st_mode & S_IFMT) == S_IFREG && lock_file(fd, LockKind::kShared, path) &&
      file_info(fd, info) != 0) {
    close_file(fd);
    return nullptr;
  }
  auto stream = std::unique_ptr<FileInput>(new (std::nothrow) FileInput(fd));
  if (!stream) {
    close_file(fd);
    errno = ENOMEM;
    return nullptr;
  }
  stream->buffer_.reset(new (std::nothrow) std::uint8_t[kBufferSize]);
  if (!stream->buffer_) {
    errno = ENOMEM;
    return nullptr;
  }
  if ((info.st_mode & S_IFMT) == S_IFREG) stream->size_ = static_cast<std::int64_t>(info.st_size);
#ifndef _WIN32
  stream->info_ = info;
#endif
  return stream;
}

bool FileInput::refill() {
  // Once the end has been met, another read would only meet it again (a seek starts over).
  if (!can_read()) return false;
  const std::size_t n = read_file(buffer_.get(), kBufferSize);
  if (read_failed()) return false;
  block_ = n;
  ready(buffer_.get(), buffer_.get() + n);
  return n > 0;
}

std::size_t FileInput::read_unbuffered(std::span<std::uint8_t> into) {
  return can_read() ? read_file(into.data(), into.size()) : 0;
}

// As many bytes as asked for, up to the end of the file: a pipe's pieces are read on until the
// block is full, so that the blocks are the same whatever the file is.
std::size_t FileInput::read_file(std::uint8_t* into, std::size_t size) {
  // The buffer holds no block of the file from here on.
  block_ = 0;
  // A seek that was only noted is made now.
  if (end_offset_ != file_offset_) {
    if (seek_file(fd_, end_offset_, SEEK_SET) < 0) {
      fail_reading();
      return 0;
    }
    file_offset_ = end_offset_;
  }
  std::size_t n = 0;
  while (n < size) {
    const long long got = read_some(fd_, into + n, size - n);
    if (got < 0 && errno == EINTR) continue;
    // After an error even the bytes read before it are dropped: a read that failed stops the
    // conversion, whatever it got.
    if (got < 0) {
      fail_reading();
      return 0;
    }
    if (got == 0) {
      at_end_ = true;
      break;
    }
    n += static_cast<std::size_t>(got);
  }
  end_offset_ += static_cast<std::int64_t>(n);
  file_offset_ = end_offset_;
  return n;
}

bool FileInput::seek(std::int64_t offset, Origin from) {
  if (fd_ < 0 || read_failed()) return false;
  // A place among the bytes of the last block is reached without the file: they are read again.
  const std::int64_t block_start = end_offset_ - static_cast<std::int64_t>(block_);
  if (from == Origin::kStart && block_ > 0 && offset >= block_start && offset <= end_offset_) {
    ready(buffer_.get() + (offset - block_start), buffer_.get() + block_);
    return true;
  }
  std::int64_t target = offset;
  if (from == Origin::kEnd) {
    // Only a regular file's end is known without the file; anything else is asked.
    if (size_ < 0) {
      target = seek_file(fd_, offset, SEEK_END);
      if (target < 0) return false;
      file_offset_ = target;
    } else {
      target = size_ + offset;
    }
  }
  if (target < 0) return false;
  // The place is noted, and reached by the next read; what was ready belongs to the old one.
  block_ = 0;
  ready(nullptr, nullptr);
  end_offset_ = target;
  at_end_ = false;  // an end met before is behind
  return true;
}

void FileInput::close() {
  if (fd_ >= 0) {
#ifdef _WIN32
    unlock_file(fd_);  // closing gives a lock up only some time later
#endif
    close_file(fd_);
  }
  fd_ = -1;
}

StandardStream& StandardStream::output() {
  static StandardStream stream = [] {
#ifdef _WIN32
    ::_setmode(::_fileno(stdout), _O_BINARY);
#endif
    // The console collects its text and hands it on in one piece: the C library needs no buffer
    // of its own, nor to ask what standard output is to choose one.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return StandardStream(stdout);
  }();
  return stream;
}

StandardStream& StandardStream::error() {
  static StandardStream stream = [] {
#ifdef _WIN32
    ::_setmode(::_fileno(stderr), _O_BINARY);
#endif
    return StandardStream(stderr);
  }();
  return stream;
}

void StandardStream::write(std::span<const std::uint8_t> bytes) {
  if (failed_ || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

bool StandardStream::flush() {
  if (!failed_ && std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

void open_missing_standard_streams() {
  // Under node the standard streams are node's own, always there, and its file layer answers
  // no poll().
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
  // One call asks after all three: a closed one is answered with POLLNVAL.
  std::array<pollfd, 3> streams{
      {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}}};
  const bool asked = ::poll(streams.data(), streams.size(), 0) >= 0;
  for (const pollfd& stream : streams) {
    const bool closed = asked ? (stream.revents & POLLNVAL) != 0
                              : ::fcntl(stream.fd, F_GETFD) == -1 && errno == EBADF;
    if (!closed) continue;
    // The lowest free number is taken: this one, as the ones below it are open.
    const int null = ::open("/dev/null", stream.fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != stream.fd) {
      ::dup2(null, stream.fd);
      ::close(null);
    }
  }
#endif
}

bool same_file(const char* a, const char* b) {
#ifdef _WIN32
  std::error_code error;
  const std::filesystem::path path_a(wide_name(a));
  const std::filesystem::path path_b(wide_name(b));
  return std::filesystem::is_regular_file(path_a, error) &&
         std::filesystem::equivalent(path_a, path_b, error);
#else
  // Two stat calls, without the paths, allocations and code that std::filesystem brings in.
  struct stat info_a {};
  struct stat info_b {};
  return ::stat(a, &info_a) == 0 && ::stat(b, &info_b) == 0 && same_file(info_a, info_b);
#endif
}

bool same_file([[maybe_unused]] const FileInput& input, [[maybe_unused]] const char* input_name,
               const char* other) {
#ifdef _WIN32
  return same_file(input_name, other);
#else
  struct stat info {};
  return ::stat(other, &info) == 0 && same_file(input.info_, info);
#endif
}

#ifndef _WIN32
bool same_file(const struct stat& a, const struct stat& b) {
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
  const auto device_kind = [](const struct stat& info) { return info.st_mode & S_IFMT; };
  return (S_ISCHR(a.st_mode) || S_ISBLK(a.st_mode)) && device_kind(a) == device_kind(b) &&
         a.st_rdev == b.st_rdev;
}
#endif
