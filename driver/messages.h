// Every text the driver prints, each once; the conversions' own are in convert/messages.h.
// Each is printed as a whole line.
#pragma once

// The usage text; %c is the format version.
inline constexpr char kUsage[] =
    "\n     Vosk V1.21C, Originally by Orrin Tessaly, Updated by R.K.\n"
    "VOSK operation infile outfile [/A]\n"
    "   operation =\n"
    "   t = convert bin to text (autodetects ssc header)\n"
    "   b = convert text to bin without ssc header\n"
    "     /A creates autorun file\n"
    "          If you need a ssc header, use SSCPREP\n"
    "             Supports format Version %c";

inline constexpr char kIllegalSwitch[] = "Illegal switch!";
inline constexpr char kIllegalOperation[] = "Illegal operation!";
inline constexpr char kErrorOpeningInput[] = "Error opening input file";
inline constexpr char kErrorOpeningOutput[] = "Error opening output file";
inline constexpr char kInputNotSeekable[] = "Input file must be a seekable file";
inline constexpr char kSameFile[] = "Input and output are the same file!";
inline constexpr char kNotEnoughMemory[] = "Not enough memory!";
inline constexpr char kErrorWritingOutput[] = "Error writing output file";
