// The console's one sink and the report it keeps for the driver. Nothing here asks for memory:
// the streams are held in place, and so are the texts.
#include "platform/console.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdarg>
#include <cstddef>
#include <cstring>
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

// The conversions that the texts use, as printf gives them: %c, %d, %u, %s and %%. Written out
// here rather than by the C library's printf, whose every feature a run would map and pass.
FixedLine format_text(const char* format, ...) {
  FixedLine text;
  const auto put = [&text](std::string_view piece) {
    const std::size_t n = std::min(piece.size(), FixedLine::kCapacity - 1 - text.size_);
    std::copy_n(piece.begin(), n, text.chars_.begin() + static_cast<std::ptrdiff_t>(text.size_));
    text.size_ += n;
  };
  const auto put_number = [&put](auto value) {
    std::array<char, 16> digits{};
    put({digits.data(), std::to_chars(digits.begin(), digits.end(), value).ptr});
  };
  va_list args;
  va_start(args, format);
  for (const char* f = format;; ++f) {
    const char* const percent = std::strchr(f, '%');
    if (percent == nullptr || percent[1] == '\0') {
      put(f);
      break;
    }
    put({f, percent});
    f = percent + 1;
    switch (*f) {
      case 'c': {
        const auto c = static_cast<char>(va_arg(args, int));
        put({&c, 1});
        break;
      }
      case 'd':
        put_number(va_arg(args, int));
        break;
      case 'u':
        put_number(va_arg(args, unsigned));
        break;
      case 's':
        put(va_arg(args, const char*));
        break;
      default:  // %%
        put({f, 1});
        break;
    }
  }
  va_end(args);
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

void console_flush() { console().text->flush(); }
