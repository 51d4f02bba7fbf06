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
void run_conversion(Operation operation, Stream& input, Stream& output);

/// Ends a conversion once the output is closed (`stored`: nothing was lost): prints the
/// held-back success line or the write error, and gives the exit status.
int finish_conversion(bool stored);
