// Every text the conversions print, each once. Each is printed as a whole line. Users' scripts
// match these texts as they stand, so the old spellings ("Decodeing", "sucessful") are kept on
// purpose.
#pragma once

// Both conversions': a read of the input failed (not its end); nothing read after it is used.
inline constexpr char kErrorReadingInput[] = "Error reading input file";

// The decoder's.
inline constexpr char kNotKorvo[] = "This is not a Korvo binary file!";
inline constexpr char kOtherVersion[] =  // %c: the file's version, then this decoder's
    "This Korvo binary file is version %c! This decoder\n"
    "is version %c.  Please use the correct decoder.";
inline constexpr char kBadChecksum[] = "This Korvo binary file has a bad CRC!";
inline constexpr char kTruncated[] = "This Korvo binary file is truncated!";
inline constexpr char kDecodingSucceeded[] = "Decodeing sucessful!";

// The encoder's.
inline constexpr char kNoBuffer[] = "Error allocating %d byte encoding buffer!";
inline constexpr char kProgramTooLong[] = "Program is too long!";
inline constexpr char kLineTooLong[] = "Line %u is too long!";
inline constexpr char kUnstorableByte[] = "Line %u has a character that cannot be stored!";
inline constexpr char kEncodingSucceeded[] = "Encoding sucessful! %u bytes used.";
