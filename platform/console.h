// The console: standard output as a DOS text stream, and what the conversions reported.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/stream.h"

/// A line of text held in place: every message fits, and none needs memory of its own, so that
/// the tool can still say that it has run out.
class FixedLine {
 public:
  static constexpr std::size_t kCapacity = 512;

  FixedLine() = default;
  explicit FixedLine(std::string_view text);
  operator std::string_view() const { return {chars_.data(), size_}; }  // NOLINT: implicit
  bool empty() const { return size_ == 0; }

 private:
  std::array<char, kCapacity> chars_{};
  std::size_t size_ = 0;
};

/// Prints `line` and a line end; a "\n" inside it reaches the console as CR LF too.
void say(std::string_view line);
/// As say(), and remembers that the conversion failed: its output is not kept.
void fail(std::string_view line);
/// As fail(), but what the conversion wrote is kept (a listing cut short).
void fail_keeping_output(std::string_view line);
/// Holds back the line that reports success until the driver knows the output was stored.
void succeed(std::string_view line);
/// `format` with its %c, %d, %u and %s filled in, as printf would; the compiler checks the
/// arguments against the format. A text longer than FixedLine holds is cut short.
[[gnu::format(printf, 1, 2)]] FixedLine format_text(const char* format, ...);

/// What the conversion reported, for the driver.
struct ConsoleReport {
  bool failed = false;
  bool keep_output = false;  // it succeeded, or failed keeping what it wrote
  FixedLine success;         // the held-back success text, empty when none was given
};

/// Sends the console to `sink` (nullptr: standard output) and forgets any report; the
/// previous sink's text is flushed first.
void console_redirect(OutputStream* sink);
/// What has been reported since the last redirect or take, left in place.
const ConsoleReport& console_report();
/// Takes what has been reported since the last redirect or take.
ConsoleReport console_take_report();
/// Hands the console's text on to its sink; false when the sink could not take all that it was
/// given since the last redirect.
bool console_flush();
