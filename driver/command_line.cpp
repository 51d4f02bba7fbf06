// The driver: the command line, the file modes, the one conversion, the exit status.
#include "driver/command_line.h"

#include <memory>
#include <optional>

#include "convert/convert.h"
#include "convert/state.h"
#include "driver/messages.h"
#include "platform/console.h"
#include "platform/dos_text.h"
#include "platform/file_stream.h"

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

// Decoding reads the size of the file first, so the input has to be able to seek.
bool can_seek(Stream& input) {
  return input.seek(0, Origin::kEnd) && input.tell() >= 0 && input.seek(0, Origin::kStart);
}

int run(int argc, const char* const* argv) {
  if (argc < 4) {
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

  std::unique_ptr<FileStream> input = FileStream::open(input_name, FileStream::Mode::kRead);
  if (!input) {
    say(kErrorOpeningInput);
    return kExitFailure;
  }
  // Opening the output empties it, which would destroy the input.
  if (same_regular_file(input_name, output_name)) {
    say(kSameFile);
    return kExitFailure;
  }
  if (*operation == Operation::kDecode && !can_seek(*input)) {
    say(kInputNotSeekable);
    return kExitFailure;
  }
  std::unique_ptr<FileStream> output = FileStream::open(output_name, FileStream::Mode::kWrite);
  if (!output) {
    say(kErrorOpeningOutput);
    return kExitFailure;
  }

  run_conversion(*operation, *input, *output);
  input->close();
  return finish_conversion(output->close());
}

}  // namespace

void run_conversion(Operation operation, Stream& input, Stream& output) {
  if (operation == Operation::kDecode) {
    DosTextWriter listing(output);
    g_input = &input;
    g_output = &listing;
    decode_image();
    listing.flush();
  } else {
    DosTextReader listing(input);
    g_input = &listing;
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

int run_command_line(int argc, const char* const* argv) {
  const int status = run(argc, argv);
  console_flush();
  return status;
}
