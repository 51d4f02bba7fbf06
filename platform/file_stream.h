// File streams: a named file read, and the standard streams written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/stream.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

/// A named file, read in binary: bytes passed unchanged, through a buffer of its own.
class FileInput final : public InputStream {
 public:
  /// Opens `path`; nullptr when it cannot be opened, errno telling why (ENOMEM: no memory for
  /// the stream). A directory cannot be opened either.
  static std::unique_ptr<FileInput> open(const char* path);
  ~FileInput() override { close(); }
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;

  bool seek(std::int64_t offset, Origin from) override;
  std::int64_t tell() override { return end_offset_ - static_cast<std::int64_t>(unread()); }
  void close();

 protected:
  bool refill() override;
  /// Reads into `into` itself: bytes read so pass through no buffer.
  std::size_t read_unbuffered(std::span<std::uint8_t> into) override;

 private:
  explicit FileInput(int fd) : fd_(fd) {}

  bool can_read() const { return fd_ >= 0 && !read_failed() && !at_end_; }
  // The next bytes of the file, up to `size`, read into `into`; 0 at the end and on a failure.
  std::size_t read_file(std::uint8_t* into, std::size_t size);

  friend bool same_file(const FileInput& input, const char* input_name, const char* other);

  int fd_;
  bool at_end_ = false;  // a read met the end of the file
#ifndef _WIN32
  struct stat info_ {};  // what the file was as it was opened
#endif
  std::int64_t end_offset_ = 0;   // the file's position behind the bytes ready
  std::int64_t file_offset_ = 0;  // where the file itself stands: end_offset_ after a read
  std::int64_t size_ = -1;        // a regular file's size, as it was opened; -1 for any other
  std::size_t block_ = 0;         // the bytes of the last block read, in buffer_
  static constexpr std::size_t kBufferSize = 16384;
  std::unique_ptr<std::uint8_t[]> buffer_;  // left unset: bytes are stored before they are read
};

/// Standard output or standard error, written in binary where the host has a text mode of its
/// own; one stream each for the whole run, which needs no memory of its own.
class StandardStream final : public OutputStream {
 public:
  static StandardStream& output();
  /// For the messages when the output file is standard output.
  static StandardStream& error();

  void write(std::span<const std::uint8_t> bytes) override;
  bool flush() override;
  bool failed() const override { return failed_; }

 private:
  explicit StandardStream(std::FILE* file) : file_(file) {}

  std::FILE* file_;
  bool failed_ = false;
};

#ifdef _WIN32
/// A name as the command line gives it, in UTF-8, as Windows is asked for it: in UTF-16.
std::wstring wide_name(const char* name);
#endif

/// Opens the null device on each of standard input, output and error that is closed, so that
/// no file opened later takes its number and is taken for it.
void open_missing_standard_streams();

/// True when both names lead to one file: the same file, pipe or device node (a hard or a
/// symbolic link, a path through other folders), or two nodes of one device. On Windows, one
/// regular file.
bool same_file(const char* a, const char* b);

/// True when `other` names the file that `input`, opened by the name `input_name`, reads, by
/// the rule of same_file(). Where files have numbers to compare (not on Windows), only `other`
/// is looked up: the input's are known from its opening.
bool same_file(const FileInput& input, const char* input_name, const char* other);

#ifndef _WIN32
/// True when both describe one file, by the rule of same_file().
bool same_file(const struct stat& a, const struct stat& b);
#endif
