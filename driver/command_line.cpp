// The driver: the command line, the file modes, the one conversion, the exit status.
#include "driver/command_line.h"

#include <cerrno>
#include <csignal>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "convert/convert.h"
#include "convert/state.h"
#include "driver/messages.h"
#include "platform/console.h"
#include "platform/dos_text.h"
#include "platform/file_stream.h"
#include "platform/output_file.h"

namespace {

// Only the first character counts: "t" and "text" decode, "b" and "bin" encode.
std::optional<Operation> operation_of(const char* word) {
  switch (word[0]) {
    case 't':
    case 'T':
      return Operation::kDecode;
    case 'b':
    case 'B':
      return Operation::kEncode;
    default:
      return std::nullopt;
  }
}

// The switch counts by its second character: /A, and also -A.
bool switch_is_autorun(const char* word) { return word[0] != '\0' && word[1] == 'A'; }

// The switch as the usage text spells it, given where the output's name belongs: the name was
// forgotten, and no file called /A (in the root folder) or -A is wanted.
bool is_spelled_switch(std::string_view word) { return word == "/A" || word == "-A"; }

// Decoding reads the size of the file first, so the input has to be able to seek.
bool can_seek(InputStream& input) {
  return input.seek(0, Origin::kEnd) && input.tell() >= 0 && input.seek(0, Origin::kStart);
}

int run(int argc, const char* const* argv) {
  if (argc < 4 || (argc == 4 && is_spelled_switch(argv[3]))) {
    say(format_text(kUsage, kFormatVersion));
    return kExitFailure;
  }
  if (argc > 4) {
    if (!switch_is_autorun(argv[4])) {
      say(kIllegalSwitch);
      return kExitFailure;
    }
    g_autorun = 1;
  }
  const std::optional<Operation> operation = operation_of(argv[1]);
  if (!operation) {
    say(kIllegalOperation);
    return kExitFailure;
  }
  const char* const input_name = argv[2];
  const char* const output_name = argv[3];

  errno = 0;
  std::unique_ptr<FileInput> input = FileInput::open(input_name);
  if (!input) {
    say(errno == ENOMEM ? kNotEnoughMemory : kErrorOpeningInput);
    return kExitFailure;
  }
  // The conversion would read what it writes.
  if (same_file(*input, input_name, output_name)) {
    say(kSameFile);
    return kExitFailure;
  }
  if (*operation == Operation::kDecode && !can_seek(*input)) {
    say(kInputNotSeekable);
    return kExitFailure;
  }
  // Opening the output changes nothing in it yet: it is written only once the conversion's
  // outcome is known (a device or a pipe excepted).
  errno = 0;
  std::unique_ptr<OutputFile> output = OutputFile::open(output_name);
  if (!output) {
    say(errno == ENOMEM ? kNotEnoughMemory : kErrorOpeningOutput);
    return kExitFailure;
  }
  // The output is standard output itself (/dev/stdout, say, down a pipe): the messages go to
  // standard error instead, so that they do not land in the middle of the data.
  if (output->is_standard_output()) console_redirect(&StandardStream::error());

  run_conversion(*operation, *input, *output);
  input->close();
  if (output->out_of_memory()) {
    output->discard();
    console_take_report();
    say(kNotEnoughMemory);
    return kExitFailure;
  }
  // A conversion that succeeded, or that keeps what it wrote, replaces the file's bytes; any
  // other leaves them as they were. New bytes that could not be held (a temporary file that
  // could not be made or filled) are a write error all the same, though the file is untouched.
  if (console_report().keep_output) return finish_conversion(output->keep());
  const bool held = !output->failed();
  return finish_conversion(output->discard() && held);
}

// A write to a pipe without a reader, or past the file-size limit, fails and is reported
// like any other instead of ending the process: the two signals are held, in one call, and
// never taken.
void hold_write_signals() {
#ifndef _WIN32
  sigset_t held;
  ::sigemptyset(&held);
  ::sigaddset(&held, SIGPIPE);
  ::sigaddset(&held, SIGXFSZ);
  ::sigprocmask(SIG_BLOCK, &held, nullptr);
#endif
}

}  // namespace

void run_conversion(Operation operation, InputStream& input, OutputStream& output) {
  // The text stream is made for the conversion, like the files' buffers: the program's own
  // static data stays small, so that the C library's lies on as few pages as it can, and a
  // run touches only the pages of the buffers it writes. Should there be no memory for it,
  // the conversion does not start.
  std::unique_ptr<DosTextWriter> writer;
  std::unique_ptr<DosTextReader> reader;
  if (operation == Operation::kDecode) {
    writer.reset(new (std::nothrow) DosTextWriter(output));
  } else {
    reader.reset(new (std::nothrow) DosTextReader(input));
  }
  if (!writer && !reader) {
    fail(kNotEnoughMemory);
    return;
  }
  if (writer) {
    g_input = &input;
    g_output = writer.get();
    decode_image();
    writer->flush();
  } else {
    g_input = reader.get();
    g_output = &output;
    encode_listing();
  }
  g_input = nullptr;
  g_output = nullptr;
}

int finish_conversion(bool stored) {
  const ConsoleReport report = console_take_report();
  if (!stored) {
    say(kErrorWritingOutput);
    return kExitWriteError;
  }
  if (report.failed) return kExitFailure;
  if (!report.success.empty()) say(report.success);
  return kExitSuccess;
}

StreamConversion convert_streams(Operation operation, InputStream& input, OutputStream& output,
                                 bool autorun) {
  g_autorun = autorun ? 1 : 0;
  g_header = {};
  run_conversion(operation, input, output);
  const bool keep_output = console_report().keep_output;
  const int status = finish_conversion(!output.failed());
  g_autorun = 0;
  return {status, keep_output};
}

int run_command_line(int argc, const char* const* argv) {
  open_missing_standard_streams();
  hold_write_signals();
  int status = kExitFailure;
  // Nothing here should throw: every allocation that may fail is checked where it is made.
  // Should one throw all the same, the output is closed unkept on the way out.
  try {
    status = run(argc, argv);
  } catch (const std::bad_alloc&) {
    console_take_report();
    say(kNotEnoughMemory);
  }
  // A run whose messages could not all be written (standard output full, or a pipe that no one
  // reads) has not told its outcome: it is no success, though an output kept stays.
  if (!console_flush() && status == kExitSuccess) status = kExitFailure;
  return status;
}
