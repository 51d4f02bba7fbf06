// The console's one sink and the report it keeps for the driver. Nothing here asks for memory:
// the streams are held in place, and so are the texts.
#include "platform/console.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdarg>
#include <optional>
#include <string_view>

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

// The four conversions the messages use, filled in here rather than by the C library's printf,
// whose formatting of every kind of argument would be most of the WebAssembly core's own code.
FixedLine format_text(const char* format, ...) {
  std::array<char, FixedLine::kCapacity> chars{};
  std::size_t size = 0;
  const auto put = [&](std::string_view piece) {
    const std::size_t room = chars.size() - 1 - size;
    const std::size_t n = std::min(room, piece.size());
    std::copy_n(piece.data(), n, chars.data() + size);
    size += n;
  };
  const auto put_number = [&](auto value) {
    std::array<char, 16> digits{};
    const char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    put({digits.data(), static_cast<std::size_t>(end - digits.data())});
  };
  // va_start sets the list up; clang-tidy's analyzer does not follow it through the C library's
  // macros, hence the NOLINTs.
  va_list args;
  va_start(args, format);
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%' || at[1] == '\0') {
      put({at, 1});
      continue;
    }
    switch (*++at) {
      case 'd':
        put_number(va_arg(args, int));  // NOLINT(clang-analyzer-valist.Uninitialized)
        break;
      case 'u':
        put_number(va_arg(args, unsigned));  // NOLINT(clang-analyzer-valist.Uninitialized)
        break;
      case 'c': {
        const char c =
            static_cast<char>(va_arg(args, int));  // NOLINT(clang-analyzer-valist.Uninitialized)
        put({&c, 1});
        break;
      }
      case 's': {
        const char* text =
            va_arg(args, const char*);  // NOLINT(clang-analyzer-valist.Uninitialized)
        put(text != nullptr ? std::string_view(text) : std::string_view("(null)"));
        break;
      }
      default:  // %% and anything else: the character as it is
        put({at, 1});
        break;
    }
  }
  va_end(args);
  return FixedLine(std::string_view(chars.data(), size));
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
