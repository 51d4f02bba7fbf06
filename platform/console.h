// The console: standard output as a DOS text stream, and what the conversions reported.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/stream.h"

/// Prints `text` as it stands (its "\n" reach the console as CR LF).
void say_text(std::string_view text);
/// Prints `line` and a line end.
void say(std::string_view line);
/// Prints `line` and a line end, and remembers that the conversion failed.
void fail(std::string_view line);
/// As fail(), for texts that bring their own line ends.
void fail_text(std::string_view text);
/// Holds back the text that reports success until the driver knows the output was stored.
void succeed_text(std::string_view text);
/// As succeed_text(), for a whole line.
void succeed(std::string_view line);
/// `format` with its %c, %d, %u and %s filled in, as printf would.
template <typename... Args>
std::string format_text(const char* format, Args... args) {
  // Every message fits here; a longer text is formatted again at its full size.
  std::array<char, 256> line;  // NOLINT(cppcoreguidelines-pro-type-member-init): written first
  const int n = std::snprintf(line.data(), line.size(), format, args...);
  if (n <= 0) return {};
  const auto size = static_cast<std::size_t>(n);
  if (size < line.size()) return std::string(line.data(), size);
  std::string text(size, '\0');
  std::snprintf(text.data(), size + 1, format, args...);
  return text;
}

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
