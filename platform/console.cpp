// The console's one sink and the report it keeps for the driver.
#include "platform/console.h"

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

void say_text(std::string_view text) { write_text(text); }

void say(std::string_view line) {
  write_text(line);
  write_text("\n");
}

void fail(std::string_view line) {
  say(line);
  console().report.failed = true;
}

void fail_text(std::string_view text) {
  say_text(text);
  console().report.failed = true;
}

void succeed_text(std::string_view text) { console().report.success = text; }

void succeed(std::string_view line) {
  std::string text(line);
  text += '\n';
  succeed_text(text);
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
