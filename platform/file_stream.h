// FileStream: a named file read, or a standard stream written; bytes passed unchanged, buffered.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/stream.h"

class FileStream final : public Stream {
 public:
  /// Opens `path` for binary reading; nullptr when it cannot be opened, errno telling why
  /// (ENOMEM: no memory for the stream). A directory cannot be opened either.
  static std::unique_ptr<FileStream> open(const char* path);
  /// Standard output, switched to binary where the host has a text mode of its own; one
  /// stream for the whole run, which needs no memory of its own.
  static FileStream& standard_output();
  /// Standard error, in the same way: for the messages when the output is standard output.
  static FileStream& standard_error();

  ~FileStream() override;

  void write(std::span<const std::uint8_t> bytes) override;
  bool flush() override;
  bool failed() const override { return failed_; }
  bool seek(std::int64_t offset, Origin from) override;
  std::int64_t tell() override;
  /// Flushes and closes the file; false when anything written could not be stored.
  bool close();

 protected:
  bool refill() override;

 private:
  FileStream(std::FILE* file, bool owned) : file_(file), owned_(owned) {}

  std::FILE* file_;
  bool owned_;
  bool failed_ = false;
  // The file's position at end_, as this stream has read or sought it; -1 for a standard
  // stream, which is written.
  std::int64_t end_offset_ = -1;
  std::int64_t file_offset_ = 0;  // where the file itself stands: end_offset_ after a read
  std::int64_t size_ = -1;        // a regular file's size, as it was opened; -1 for any other
  // A named file has one, left unset: bytes are stored before they are read.
  static constexpr std::size_t kBufferSize = 16384;
  std::unique_ptr<std::uint8_t[]> buffer_;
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

#ifndef _WIN32
struct stat;
/// True when both describe one file, by the rule of same_file().
bool same_file(const struct stat& a, const struct stat& b);
#endif
