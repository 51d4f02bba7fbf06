// The console's one sink and the report it keeps for the driver.
#include "platform/console.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "platform/dos_text.h"
#include "platform/file_stream.h"

namespace {

struct Console {
  std::unique_ptr<Stream> standard_output;
  std::unique_ptr<DosTextWriter> text;
  ConsoleReport report;
};

Console& console() {
  static Console instance;
  if (!instance.text) {
    instance.standard_output = FileStream::standard_output();
    instance.text = std::make_unique<DosTextWriter>(*instance.standard_output);
  }
  return instance;
}

void write_text(std::string_view text) {
  console().text->write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

void say(std::string_view line) {
  write_text(line);
  write_text("\n");
}

void fail(std::string_view line) {
  say(line);
  console().report.failed = true;
}

void succeed(std::string_view line) { console().report.success = line; }

std::string format_text(const char* format, ...) {
  // Every message fits here; a longer text is formatted again at its full size.
  std::array<char, 256> line;  // NOLINT(cppcoreguidelines-pro-type-member-init): written first
  // va_start sets the list up; clang-tidy's analyzer does not follow it through the C library's
  // macros, hence the NOLINTs.
  va_list args;
  va_start(args, format);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  const int n = std::vsnprintf(line.data(), line.size(), format, args);
  va_end(args);
  if (n <= 0) return {};
  const auto size = static_cast<std::size_t>(n);
  if (size < line.size()) return std::string(line.data(), size);
  std::string text(size, '\0');
  va_start(args, format);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  std::vsnprintf(text.data(), size + 1, format, args);
  va_end(args);
  return text;
}

void console_redirect(Stream* sink) {
  Console& c = console();
  c.text->flush();
  c.text.reset();
  c.text = std::make_unique<DosTextWriter>(sink != nullptr ? *sink : *c.standard_output);
  c.report = {};
}

ConsoleReport console_take_report() {
  ConsoleReport report = std::move(console().report);
  console().report = {};
  return report;
}

void console_flush() { console().text->flush(); }
