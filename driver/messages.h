// Every text the tool prints, each once. Users' scripts match these texts as they stand,
// so the old spellings ("Decodeing", "sucessful") are kept on purpose.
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
    "             Supports format Version %c\n";

// The driver's own.
inline constexpr char kIllegalSwitch[] = "Illegal switch!";
inline constexpr char kIllegalOperation[] = "Illegal operation!";
inline constexpr char kErrorOpeningInput[] = "Error opening input file";
inline constexpr char kErrorOpeningOutput[] = "Error opening output file";
inline constexpr char kInputNotSeekable[] = "Input file must be a seekable file";
inline constexpr char kSameFile[] = "Input and output are the same file!";
inline constexpr char kErrorWritingOutput[] = "Error writing output file";

// The decoder's.
inline constexpr char kNotKorvo[] = "This is not a Korvo binary file!";
inline constexpr char kOtherVersion[] =  // %c: the file's version, then this decoder's
    "This Korvo binary file is version %c! This decoder\n"
    "is version %c.  Please use the correct decoder.\n";
inline constexpr char kBadChecksum[] = "This Korvo binary file has a bad CRC!";
inline constexpr char kTruncated[] = "This Korvo binary file is truncated!";
inline constexpr char kDecodingSucceeded[] = "Decodeing sucessful!";

// The encoder's.
inline constexpr char kNoBuffer[] = "Error allocating %d byte encoding buffer!\n";
inline constexpr char kProgramTooLong[] = "Program is too long!";
inline constexpr char kLineTooLong[] = "Line %u is too long!";
inline constexpr char kUnstorableByte[] = "Line %u has a character that cannot be stored!";
inline constexpr char kEncodingSucceeded[] = "Encoding sucessful! %u bytes used.\n";
