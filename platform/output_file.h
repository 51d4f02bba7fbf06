// OutputFile: the file that a conversion writes. A regular file keeps its bytes until the
// conversion's are to be kept; anything else (a device, a pipe) is written as the bytes come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/stream.h"

class OutputFile final : public OutputStream {
 public:
  /// Opens `path` for writing without changing it: a missing file is created, empty. nullptr
  /// when it cannot be opened, errno telling why (ENOMEM: no memory for the stream).
  static std::unique_ptr<OutputFile> open(const char* path);
  /// Closes the file; a regular file that was not kept stays as it was.
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// The file is the one that standard output writes to: the same file, pipe, terminal or
  /// device, by whatever name it was opened (never known on Windows, which gives no file
  /// numbers to compare). It is then written through standard output's own descriptor, from
  /// where that stands, as any program writes to standard output: a regular file keeps what
  /// it held before, and takes the bytes behind it.
  bool is_standard_output() const { return standard_output_; }

  /// A regular file's bytes are held in memory (a conversion's output is small: an image, or a
  /// listing of one); anything else is written at once.
  void write(std::span<const std::uint8_t> bytes) override;
  bool failed() const override { return failed_; }
  /// The bytes could not be held for want of memory; failed() is true too.
  bool out_of_memory() const { return out_of_memory_; }

  /// Makes the bytes written the file's whole content, and closes it; false when they could
  /// not be stored. A regular file is then as it was before, except where its old bytes could
  /// not be overwritten in place (see keep_held()).
  bool keep();
  /// Closes the file, leaving a regular file as it was; false when bytes already written to
  /// anything else were not all taken.
  bool discard();

 private:
  OutputFile(int fd, bool regular) : fd_(fd), regular_(regular) {}

  void hold(std::span<const std::uint8_t> bytes);
  bool keep_held();
  bool append_held();
  bool store(std::uint64_t from, std::uint64_t to);
  bool close_file();

  int fd_;
  const char* name_ = "";  // as the command line gives it, for the note of a wait for its lock
  bool regular_;           // its bytes are held until kept
  bool closes_ = true;     // closed with the stream: all but standard output under node
  bool standard_output_ = false;
  bool failed_ = false;
  bool out_of_memory_ = false;
  std::size_t size_ = 0;  // the bytes held
  std::unique_ptr<std::uint8_t[]> memory_;
  std::size_t capacity_ = 0;
  std::size_t first_capacity_ = 0;  // the room the bytes get first
};
