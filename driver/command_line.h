// The command line: checks it, opens the files, runs one conversion, gives the exit status.
#pragma once

#include "platform/stream.h"

/// Exit statuses: 0 success, 1 a refused command line or input, 255 output not stored.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitWriteError = 255;

/// Runs `vosk operation infile outfile [/A]` and returns the exit status.
int run_command_line(int argc, const char* const* argv);

enum class Operation { kDecode, kEncode };

/// Runs one conversion from `input` to `output`, the text side read or written as DOS text:
/// points g_input and g_output at them for the conversion, and resets them afterwards.
void run_conversion(Operation operation, InputStream& input, OutputStream& output);

/// Ends a conversion once the output is closed (`stored`: nothing was lost): prints the
/// held-back success line or the write error, and gives the exit status.
int finish_conversion(bool stored);

/// What convert_streams() gives: the exit status, and whether the command line would replace an
/// existing output's bytes with what was written (a success, or a truncated image's listing).
struct StreamConversion {
  int status = kExitSuccess;
  bool keep_output = false;
};

/// One conversion between streams held in memory, as the command line runs one between files:
/// the autorun flag set from `autorun` and the header cleared, the conversion run and its
/// outcome printed; a failed write to `output` is a write error. For the front ends that have
/// no files (the tests, the fuzzers, the benchmarks, the web page).
StreamConversion convert_streams(Operation operation, InputStream& input, OutputStream& output,
                                 bool autorun);
