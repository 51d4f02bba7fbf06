// The console: standard output as a DOS text stream, and what the conversions reported.
#pragma once

#include <string>
#include <string_view>

#include "platform/stream.h"

/// Prints `line` and a line end; a "\n" inside it reaches the console as CR LF too.
void say(std::string_view line);
/// As say(), and remembers that the conversion failed.
void fail(std::string_view line);
/// Holds back the line that reports success until the driver knows the output was stored.
void succeed(std::string_view line);
/// `format` with its %c, %d, %u and %s filled in, as printf would; the compiler checks the
/// arguments against the format.
[[gnu::format(printf, 1, 2)]] std::string format_text(const char* format, ...);

/// What the conversion reported, for the driver.
struct ConsoleReport {
  bool failed = false;
  std::string success;  // the held-back success text, empty when none was given
};

/// Sends the console to `sink` (nullptr: standard output) and forgets any report; the
/// previous sink's text is flushed first.
void console_redirect(Stream* sink);
/// Takes what has been reported since the last redirect or take.
ConsoleReport console_take_report();
/// Hands the console's text on to its sink.
void console_flush();
