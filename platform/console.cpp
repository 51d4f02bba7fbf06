// The console's one sink and the report it keeps for the driver. Nothing here asks for memory:
// the streams are held in place, and so are the texts.
#include "platform/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>

#include "platform/dos_text.h"
#include "platform/file_stream.h"

namespace {

// Standard output's stream is made first, so that it outlives the console's text, which is
// flushed to it as the program ends.
struct Console {
  Console() { text.emplace(StandardStream::output()); }

  std::optional<DosTextWriter> text;
  ConsoleReport report;
};

Console& console() {
  static Console instance;
  return instance;
}

void write_text(std::string_view text) {
  console().text->write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

FixedLine::FixedLine(std::string_view text) : size_(std::min(text.size(), kCapacity)) {
  std::copy_n(text.begin(), size_, chars_.begin());
}

void say(std::string_view line) {
  write_text(line);
  write_text("\n");
}

void fail(std::string_view line) {
  say(line);
  console().report.failed = true;
  console().report.keep_output = false;
}

void fail_keeping_output(std::string_view line) {
  say(line);
  console().report.failed = true;
  console().report.keep_output = true;
}

void succeed(std::string_view line) {
  console().report.success = FixedLine(line);
  console().report.keep_output = true;
}

FixedLine format_text(const char* format, ...) {
  FixedLine text;
  // va_start sets the list up; clang-tidy's analyzer does not follow it through the C library's
  // macros, hence the NOLINT.
  va_list args;
  va_start(args, format);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  const int n = std::vsnprintf(text.chars_.data(), text.chars_.size(), format, args);
  va_end(args);
  if (n > 0) text.size_ = std::min(static_cast<std::size_t>(n), FixedLine::kCapacity - 1);
  return text;
}

void console_redirect(OutputStream* sink) {
  Console& c = console();
  c.text->flush();
  c.text.reset();
  c.text.emplace(sink != nullptr ? *sink : StandardStream::output());
  c.report = {};
}

const ConsoleReport& console_report() { return console().report; }

ConsoleReport console_take_report() {
  ConsoleReport report = console().report;
  console().report = {};
  return report;
}

bool console_flush() { return console().text->flush(); }
