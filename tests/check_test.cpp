// The checks: tables of small listings and images with the diagnostics each must give (none for a
// clean program), the ranges and messages, the bound on the list, and the checks against the
// conversions over the examples, the corpus and generated listings.
#include "convert/check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/random_listing.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;

// Turns the diagnostics for a listing or an image into short text and compares it with tables of
// expected text, so that a case fails on a missing, extra or reordered diagnostic alike.
// listing_summary and image_summary make that text, while other tests compare whole messages,
// severities and the limit on the list. The last part holds the checks against the conversions:
// check_against_conversions encodes a listing and demands the same refusal or, if it encodes, the
// same findings on targets and line order from the image as from the listing. The tables are
// globals built from other globals above them, so the order of the definitions matters.
std::string name_of(DiagnosticKind kind) {
  return std::string(kDiagnosticKindNames[static_cast<std::size_t>(kind)]);
}

// "missing-target 10 '30'": each diagnostic's kind, line and the text of its range, in order.
std::string listing_summary(std::string_view listing) {
  const CheckResult result = check(bytes_of(listing));
  // The entry point picks the kind from the bytes, so a listing taken for an image would show up
  // here first.
  EXPECT_EQ(result.kind, FileKind::kListing);
  std::string summary;
  for (const Diagnostic& d : result.diagnostics) {
    EXPECT_LE(d.begin, d.end);
    // substr below throws if a range begins past the end of the listing; a range may be empty or
    // end right at it.
    EXPECT_LE(d.end, listing.size());
    if (!summary.empty()) summary += ", ";
    summary += name_of(d.kind) + ' ' + std::to_string(d.line) + " '" +
               std::string(listing.substr(d.begin, d.end - d.begin)) + '\'';
  }
  return summary;
}

// Has to stay above kListingCases, which copies it: globals in one source file are initialized in
// the order they are defined. Of the 300 characters, 249 fit a body of 251 bytes behind "print"
// and a blank, which leaves 51 for the refused range.
const std::string kTooLong = "10 print " + std::string(300, 'x') + "\n";

// The expected text is in the form that listing_summary writes, and an empty string stands for a
// listing without diagnostics.
struct ListingCase {
  const char* name;
  std::string listing;
  std::string diagnostics;
};

const ListingCase kListingCases[] = {
    // Clean programs.
    {"empty", "", ""},
    {"clean", "10 print \"hi\"\n20 goto 10\n", ""},
    {"clean, CR LF line ends", "10 print\r\n20 gosub 30\r\n30 return\r\n", ""},
    {"clean, blank lines and a mark", "\xEF\xBB\xBF\n10 print\n\n   \n\t\n20 end", ""},
    {"clean, a blank behind a number", "10 goto 10 \n", ""},
    {"clean, two targets after one goto", "10 goto 10 20\n20 end\n", ""},
    {"clean, carriage returns in front of the line feed and Ctrl-Z",
     "10 print\r\r\n20 end\r\x1a\r\n \r\n", ""},
    {"clean, a last line ended by a carriage return", "10 print\r", ""},
    // The text reader takes 16384 bytes at a time: a run across two takes two drops.
    {"clean, a run of carriage returns across two blocks of the reader",
     std::string(16383, '\n') + "\r\r\n10 print\n", ""},
    // Targets.
    {"goto to no line", "10 goto 30\n20 end\n", "missing-target 10 '30'"},
    {"gosub, restore and then", "10 gosub 5\n20 restore 6\n30 if x then 7\n",
     "missing-target 10 '5', missing-target 20 '6', missing-target 30 '7'"},
    {"the second number after a goto", "10 goto 10 20\n", "missing-target 10 '20'"},
    {"a digit in a name after then", "10 if a then a1=5\n",
     "missing-target 10 '1', dropped-text 10 '=5'"},
    {"a target to a line left out", "10 goto 20\n20\n", "missing-target 10 '20', left-out 20 '20'"},
    {"a target in upper case", "10 GOTO 99\n", "missing-target 10 '99'"},
    // Line order.
    {"a line number twice", "10 print\n10 end\n", "duplicate-line 10 '10'"},
    {"numbers that go down", "10 print\n20 print\n15 print\n10 end\n",
     "out-of-order 15 '15', duplicate-line 10 '10', out-of-order 10 '10'"},
    {"a line number behind tabs", "10 print\n\t5 end\n", "out-of-order 5 '\t5'"},
    // What the encoder changes without a word.
    {"on goto keeps the first target", "10 on x goto 100,200,300\n100 end\n",
     "dropped-text 10 ',200,300'"},
    {"the text behind a gosub's number", "100 gosub 200:print x\n200 return\n",
     "dropped-text 100 ':print'"},
    {"a line number past 65535", "70000 print\n", "wrapped-number 4464 '70000'"},
    {"a negative line number", "-5 print\n", "wrapped-number 65531 '-5'"},
    {"a target past 65535 that names a line", "10 goto 65546\n", "wrapped-number 10 '65546'"},
    {"a target past 65535 that names none", "10 goto 70000\n",
     "wrapped-number 10 '70000', missing-target 10 '70000'"},
    {"carriage returns for line ends", "10 print \"hi\"\r20 goto 10\r", "carriage-return 10 '\r'"},
    {"a run of carriage returns inside a line across two blocks",
     std::string(16382, '\n') + "1\r\r0 print\n", "carriage-return 10 '\r\r'"},
    {"a run of carriage returns inside a keyword", "10 GO\r\rTO 10\r\n",
     "carriage-return 10 '\r\r'"},
    {"a carriage return in a line left out", "10\rprint\n",
     "left-out 10 '10\rprint', carriage-return 10 '\r'"},
    {"a number alone", "10 print\n20\n30 end\n", "left-out 20 '20'"},
    {"a number and blanks", "10 print\n20   \n", "left-out 20 '20   '"},
    {"a word without a blank", "print\n", "left-out 0 'print'"},
    // The number field: what the encoder reads of it, and what it does not store.
    {"a tab behind the line number", "10\tPRINT X\n", "dropped-text 10 '\tPRINT'"},
    {"letters behind the line number", "10abc PRINT X\n", "dropped-text 10 'abc'"},
    {"a plus sign before the line number", "+10 PRINT X\n", ""},
    {"no line number", "PRINT X\n", "no-line-number 0 'PRINT'"},
    {"no line number, behind a blank", " PRINT X\n", "no-line-number 0 ' PRINT X'"},
    {"a line that begins with blanks", "  10 PRINT X\n", "leading-blank 10 '  10'"},
    // The listing ends at a Ctrl-Z: the lines behind it are told as one.
    {"lines behind a Ctrl-Z",
     "10 print\n\x1a"
     "20 goto 10\n30 end\n",
     "after-end-mark -1 '\x1a"
     "20 goto 10\n30 end\n'"},
    {"a Ctrl-Z inside a line", "10 print\x1a x\n", "after-end-mark -1 '\x1a x\n'"},
    // Keywords inside names, outside strings and remarks; crunched code is what it means.
    {"a keyword inside a name", "10 diff=1\n", "keyword-in-name 10 'if'"},
    {"a keyword inside a longer name", "10 MSGNUM=1\n", "keyword-in-name 10 'SGN'"},
    {"a keyword inside a string or a remark", "10 print \"diff\":rem diff\n20 'diff\n", ""},
    {"a string whose quote a token took", "10 gosub 10:x$=\" diff\"\n", "dropped-text 10 ':x$=\"'"},
    {"crunched code", "10 FORI=ATOB:IFX>YTHENA=1\n", ""},
    {"a keyword of signs", "10 a=b\n", ""},
    // Refusals, checked up to the refused line.
    {"a character that cannot be stored", "10 goto 99\n20 print \x8f\n30 goto 98\n",
     "missing-target 10 '99', refused 20 '\x8f'"},
    {"a target to a line behind the refusal", "10 goto 30\n20 print \x0e\n30 end\n",
     "refused 20 '\x0e'"},
    // The body holds "print", a blank and 249 characters: the rest is not read.
    {"a line too long", "5 goto 10\n" + kTooLong, "refused 10 '" + std::string(51, 'x') + "'"},
    // One line of "print", "10", a blank, "print", a blank and 245 characters.
    {"a carriage return that makes a line too long", "1 print\r" + kTooLong,
     "carriage-return 1 '\r', refused 1 '" + std::string(55, 'x') + "'"},
};

TEST(CheckListing, Table) {
  for (const ListingCase& c : kListingCases) {
    SCOPED_TRACE(c.name);
    // The checks inside listing_summary run within this trace too, so a bad range is reported with
    // the name of its case.
    EXPECT_EQ(listing_summary(c.listing), c.diagnostics);
  }
}

TEST(CheckListing, ProgramTooLong) {
  std::string listing = "1 goto 1999\n";
  // "print" with its line number takes 5 bytes as a record, so these 1998 lines need 9990, more
  // than the 7668 that a program can take.
  for (int line = 2; line < 2000; ++line) listing += std::to_string(line) + " print\n";
  const CheckResult result = check(bytes_of(listing));
  ASSERT_EQ(result.diagnostics.size(), 1u);
  const Diagnostic& refused = result.diagnostics[0];
  EXPECT_EQ(name_of(refused.kind), "refused");
  EXPECT_EQ(refused.message, "Program is too long!");
  // The program stops at the line refused, whose number is given; the target behind it counts.
  EXPECT_EQ(listing.substr(refused.begin, refused.end - refused.begin),
            std::to_string(refused.line) + " print");
}

TEST(CheckListing, MessagesAndSeverities) {
  const std::string listing =
      "10 goto 99\n10 print\n5 gosub 10:x\n70000 goto 70000\n7\n8 a\rb\n9 print \x8f\n";
  const CheckResult result = check(bytes_of(listing));
  std::string lines;
  for (const Diagnostic& d : result.diagnostics) {
    // A target of -1 means that the diagnostic is not about a target; a wrapped line number has
    // -1, a wrapped target its stored value.
    lines += std::string(kSeverityNames[static_cast<std::size_t>(d.severity)]) + ' ' +
             name_of(d.kind) + ' ' + std::to_string(d.line) + ' ' + std::to_string(d.target) +
             ": " + d.message + '\n';
  }
  EXPECT_EQ(lines,
            "error missing-target 10 99: There is no line 99 in the program.\n"
            "warning duplicate-line 10 -1: Line 10 is there already, earlier: both are stored, "
            "and a jump to 10 goes to the first.\n"
            "warning out-of-order 5 -1: Line 5 comes after line 10: lines are stored in the order "
            "they come, not sorted.\n"
            "warning dropped-text 5 10: The 2 characters \":x\" behind the number 10 are not "
            "stored: a line number takes everything up to the next blank.\n"
            "warning wrapped-number 4464 -1: This line number is past 65535 and is stored as "
            "4464, its low 16 bits.\n"
            "warning wrapped-number 4464 4464: This number is past 65535 and is stored as 4464, "
            "its low 16 bits.\n"
            "warning left-out 7 -1: Left out: the line has no text behind its number and a "
            "blank.\n"
            "warning out-of-order 8 -1: Line 8 comes after line 4464: lines are stored in the "
            "order they come, not sorted.\n"
            "warning carriage-return 8 -1: 1 carriage return inside the line: dropped, so what "
            "follows stays on this line.\n"
            "error refused 9 -1: Line 9 has a character that cannot be stored!\n");
}

// Messages that say the cause, on the lines of real programs where the mechanism alone misled.
TEST(CheckListing, MessagesSayTheCause) {
  // The messages of a case are joined in the order they are reported, one to a line, so the text
  // also fixes how many diagnostics the listing gives.
  const struct {
    const char* listing;
    const char* messages;
  } cases[] = {
      {"22 IF L$>\"P\" THEN G1=1\n",
       "The keyword \"THEN\" takes the \"1\" of \"G1\" as a line number: \"G1=1\" is stored as a "
       "jump to line 1, and there is no line 1.\n"
       "The 2 characters \"=1\" behind the number 1 are not stored: a line number takes "
       "everything up to the next blank.\n"},
      {"1430 GOSUB 9030:PRINT:IF T0<>T THEN 1490\n1490 END\n9030 RETURN\n",
       "The 9 characters \":PRINT:IF\" behind the number 9030 are not stored: a line number "
       "takes everything up to the next blank.\n"
       "The keyword \"GOSUB\" still takes the \"0\" of \"T0\" as a line number, as "
       "\":PRINT:IF\" behind its first number was not read, so that it is still the last "
       "keyword: \"T0<>T\" is stored as a jump to line 0, and there is no line 0.\n"
       "The 3 characters \"<>T\" behind the number 0 are not stored: a line number takes "
       "everything up to the next blank.\n"},
      {"199 REM ... THEN ADD 1 TO IT\n",
       "This number \"1\" stands in a remark, but the keyword \"THEN\" before it takes it as a "
       "line number all the same: the line holds a jump to line 1, and there is no line 1.\n"},
      {"10 PRINT \"THEN 5\"\n",
       "This number \"5\" stands in a string literal, but the keyword \"THEN\" before it takes "
       "it as a line number all the same: the line holds a jump to line 5, and there is no line "
       "5.\n"
       "The 1 character \"\"\" behind the number 5 is not stored: a line number takes "
       "everything up to the next blank.\n"},
      // A REM inside a string literal is stored as the keyword, but starts no remark.
      {"10 PRINT \"REMEMBER\":GOTO 99\n", "There is no line 99 in the program.\n"},
      {"270 GOTO 630X\n630 END\n",
       "The 1 character \"X\" behind the number 630 is not stored: a line number takes "
       "everything up to the next blank.\n"},
      {"10 diff=1\n",
       "The name \"diff\" holds the keyword \"if\": it is stored as \"d\", \"if\", \"f\", and "
       "the machine reads the \"if\".\n"},
      {"PRINT X\n",
       "This line begins with no number: it is stored as line 0, without \"PRINT\", which "
       "stands where its number belongs.\n"},
      {"  10 PRINT X\n",
       "This line begins with a blank: its number 10 is read behind the blank, but its text "
       "begins at the blank, so \"  10\" is stored again at the start of line 10's text.\n"},
      {"10 END\n\x1a"
       "20 END\n",
       "The listing ends at this Ctrl-Z: the 1 line behind it is not stored.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listing);
    std::string messages;
    for (const Diagnostic& d : check(bytes_of(c.listing)).diagnostics) messages += d.message + '\n';
    EXPECT_EQ(messages, c.messages);
  }
}

// However long the listing, the list stops at its limit, and the last diagnostic says so.
TEST(CheckListing, TheListIsBounded) {
  // This line takes 9 bytes and each "7" below takes 2, which the offset checked at the end of
  // this part is worked out from.
  std::string listing = "1 goto 5\n";
  // 500 more than the limit, so the list has to be cut among the left-out lines.
  for (std::size_t i = 0; i < kMaxDiagnostics + 500; ++i) listing += "7\n";
  // Another missing target, far behind the limit: it must neither be listed nor push out an
  // earlier entry.
  listing += "2 goto 6\n";
  const CheckResult result = check(bytes_of(listing));
  // The entry that says there is more comes on top of the limit and does not use up a place in it.
  ASSERT_EQ(result.diagnostics.size(), kMaxDiagnostics + 1);
  EXPECT_EQ(name_of(result.diagnostics[0].kind), "missing-target");
  // The missing target is entry 0, so 9999 left-out lines fill the places up to the limit.
  EXPECT_EQ(name_of(result.diagnostics[kMaxDiagnostics - 1].kind), "left-out");
  const Diagnostic& more = result.diagnostics.back();
  EXPECT_EQ(name_of(more.kind), "more");
  EXPECT_EQ(more.severity, Severity::kInformation);
  EXPECT_EQ(more.line, -1);
  EXPECT_EQ(more.message, "Only the first 10000 diagnostics are listed: more follow from here.");
  // With a limit of 10000 this is 9 + 2 * 9999 = 20007.
  EXPECT_EQ(more.begin, 9 + 2 * (kMaxDiagnostics - 1));  // the first left-out line not listed

  // Carriage returns inside one long line are bounded the same way.
  std::string many = "10 rem ";
  // The "a" keeps the carriage returns apart; a run of them would be told as one diagnostic, and
  // the limit would not be reached.
  for (std::size_t i = 0; i < 2 * kMaxDiagnostics; ++i) many += "a\r";
  const CheckResult long_line = check(bytes_of(many + "\n"));
  ASSERT_EQ(long_line.diagnostics.size(), kMaxDiagnostics + 1);
  EXPECT_EQ(name_of(long_line.diagnostics.back().kind), "more");
}

// --- Images ----------------------------------------------------------------------------------

// "missing-target 10 [12,15)": each diagnostic's kind, line and range, in order.
std::string image_summary(const Bytes& image) {
  // Goes to check_image directly and not through check, which would take bytes without the magic,
  // such as "BX0 and more", for a listing.
  const CheckResult result = check_image(image);
  std::string summary;
  for (const Diagnostic& d : result.diagnostics) {
    if (!summary.empty()) summary += ", ";
    // Offsets count from the start of the file, so an ssc header in front moves them up by 512.
    summary += name_of(d.kind) + ' ' + std::to_string(d.line) + " [" + std::to_string(d.begin) +
               ',' + std::to_string(d.end) + ')';
  }
  return summary;
}

Bytes with_ssc_header(const Bytes& image) {
  Bytes file(512, 0);
  file.insert(file.end(), image.begin(), image.end());
  return file;
}

Bytes cut(Bytes image, std::size_t size) {
  // The size must not be larger than the image, as resize would then add zero bytes instead of
  // cutting.
  image.resize(size);
  return image;
}

// The image cut to `size` bytes, its header's length and checksum made to fit what is left: a
// truncated image, not a damaged one.
Bytes truncated(const Bytes& image, std::size_t size) {
  // The size must be at least 7: bytes 3 to 6 are written below, and size - 7 would wrap around
  // for less.
  Bytes file = cut(image, size);
  unsigned sum = 0;
  // The checksum is the sum of the bytes behind the header, kept to 16 bits with the low byte
  // first.
  for (std::size_t i = 7; i < size; ++i) sum += file[i];
  file[3] = static_cast<std::uint8_t>(sum & 0xFF);
  // The shift binds tighter than the mask, so this is the second byte of the sum.
  file[4] = static_cast<std::uint8_t>(sum >> 8 & 0xFF);
  file[5] = static_cast<std::uint8_t>((size - 7) & 0xFF);
  // Keeps the autorun flag, which shares this byte with the length. The two cannot collide: even
  // 8192 bytes leave a length of 8185, whose high byte is 31. Cut to 16 bytes, the image gets the
  // length 9.
  file[6] = static_cast<std::uint8_t>((size - 7) >> 8 | (image[6] & 0x80));
  return file;
}

Bytes with_byte(Bytes image, std::size_t at, std::uint8_t byte) {
  // The index is not checked, so it has to lie inside the image. The image is passed by value and
  // the caller's copy stays as it was.
  image[at] = byte;
  return image;
}

struct ImageCase {
  const char* name;
  Bytes image;
  std::string diagnostics;
};

// Records: 7 is the first record's length byte, 8 and 9 its line number.
const ImageBuilder kClean = ImageBuilder{}.line(10, "89").line(20, "83 20 0E 0A 00");

// Offsets follow from the layout: a body starts 3 bytes into its record, so in "83 20 0E 1E 00"
// the target begins at 7 + 3 + 2 = 12 and ends before 15. The first record of kClean takes 5
// bytes, so the second starts at 12 with its line number at 13 and 14. Cut at 12 the image ends
// between records, and at 13 it holds just a length byte, so neither case has a line to name and
// both give -1.
const ImageCase kImageCases[] = {
    {"clean", kClean.bytes(), ""},
    {"clean, autorun", ImageBuilder{}.line(10, "83 0E 0A 00").autorun().bytes(), ""},
    {"no records", ImageBuilder{}.bytes(), ""},
    {"a target to no line", ImageBuilder{}.line(10, "83 20 0E 1E 00").bytes(),
     "missing-target 10 [12,15)"},
    {"two targets, one missing", ImageBuilder{}.line(10, "83 0E 0A 00 20 0E 14 00").bytes(),
     "missing-target 10 [15,18)"},
    {"a line number twice", ImageBuilder{}.line(10, "89").line(10, "8D").bytes(),
     "duplicate-line 10 [13,15)"},
    {"numbers that go down", ImageBuilder{}.line(20, "89").line(10, "8D").bytes(),
     "out-of-order 10 [13,15)"},
    {"behind an ssc header", with_ssc_header(ImageBuilder{}.line(10, "83 0E 1E 00").bytes()),
     "missing-target 10 [523,526)"},
    {"truncated in a record", truncated(kClean.bytes(), 16), "refused 20 [12,16)"},
    {"truncated in a target", truncated(ImageBuilder{}.line(10, "83 0E 1E 00").bytes(), 12),
     "refused 10 [7,12)"},
    {"truncated at a record", truncated(kClean.bytes(), 12), "refused -1 [12,12)"},
    {"truncated in a line number", truncated(kClean.bytes(), 13), "refused -1 [12,13)"},
    {"a bad checksum", with_byte(kClean.bytes(), 3, 0), "refused -1 [3,5)"},
    {"not an image", bytes_of("BX0 and more"), "refused -1 [0,2)"},
    {"another version", with_byte(kClean.bytes(), 2, '1'), "refused -1 [2,3)"},
    {"the header cut", bytes_of("BF0\x01"), "refused -1 [0,4)"},
};

TEST(CheckImage, Table) {
  for (const ImageCase& c : kImageCases) {
    SCOPED_TRACE(c.name);
    // Ranges are part of the text, so a diagnostic of the right kind at the wrong bytes fails as
    // well.
    EXPECT_EQ(image_summary(c.image), c.diagnostics);
  }
}

TEST(CheckImage, RefusalsAreTheDecodersMessages) {
  // at() throws on an empty list, which fails the test, where an index would be undefined. The
  // version message has a bare line feed in the middle and no line end.
  EXPECT_EQ(check(with_byte(kClean.bytes(), 2, '1')).diagnostics.at(0).message,
            "This Korvo binary file is version 1! This decoder\n"
            "is version 0.  Please use the correct decoder.");
  EXPECT_EQ(check(truncated(kClean.bytes(), 16)).diagnostics.at(0).message,
            "This Korvo binary file is truncated!");
  EXPECT_EQ(check(with_byte(kClean.bytes(), 3, 0)).diagnostics.at(0).message,
            "This Korvo binary file has a bad CRC!");
}

// --- Against the conversions -----------------------------------------------------------------

// The refusal the check gives is the one the command line prints, and a listing that encodes
// gives the same targets and line order as its image.
void check_against_conversions(const std::string& listing) {
  // Calls the listing check directly, so that generated text is checked as a listing whatever
  // bytes it begins with.
  const CheckResult listed = check_listing(bytes_of(listing));
  const Conversion encoded = Conversion::encode(listing);
  std::string refusal;
  for (const Diagnostic& d : listed.diagnostics) {
    EXPECT_LE(d.end, listing.size());
    // The console ends its message with CR LF and the diagnostic does not. Adding the texts up
    // means that a second refusal would show as a mismatch.
    if (d.kind == DiagnosticKind::kRefused) refusal += d.message + "\r\n";
  }
  if (encoded.status != 0) {
    EXPECT_EQ(refusal, encoded.console);
    // A refused listing has no image to compare with.
    return;
  }
  EXPECT_EQ(refusal, "");
  // Of the kinds that images have too: the same lines and targets, in the same order.
  const auto program_kinds = [](const CheckResult& result) {
    std::string kinds;
    for (const Diagnostic& d : result.diagnostics) {
      // The other kinds speak of the listing's text, such as dropped characters or blanks, which
      // leaves no trace in an image. Ranges are left out, as offsets in a listing and in its image
      // have nothing in common.
      if (d.kind == DiagnosticKind::kMissingTarget || d.kind == DiagnosticKind::kDuplicateLine ||
          d.kind == DiagnosticKind::kOutOfOrder) {
        kinds +=
            name_of(d.kind) + ' ' + std::to_string(d.line) + ' ' + std::to_string(d.target) + '\n';
      }
    }
    return kinds;
  };
  // The image comes straight from the encoder, so what is compared is the listing's check with
  // what was really stored.
  const CheckResult imaged = check_image(encoded.output);
  EXPECT_EQ(program_kinds(imaged), program_kinds(listed));
  for (const Diagnostic& d : imaged.diagnostics) EXPECT_NE(d.kind, DiagnosticKind::kRefused);
}

TEST(CheckAgainstConversions, Examples) {
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(examples_dir())) {
    const std::string file = read_file(entry.path());
    SCOPED_TRACE(entry.path().filename().string());
    if (entry.path().extension() == ".bin") {
      EXPECT_EQ(check(bytes_of(file)).diagnostics.size(), 0u) << "the examples are clean";
    } else if (entry.path().extension() == ".bas") {
      ++examples;
      EXPECT_EQ(listing_summary(file), "") << "the examples are clean";
      check_against_conversions(file);
    }
  }
  // Keeps the test from passing when the folder has few or no listings.
  EXPECT_GE(examples, 4);
}

TEST(CheckAgainstConversions, GeneratedListings) {
  for (unsigned i = 0; i < 1500; ++i) {
    const unsigned seed = 20270119 + i;
    const std::string listing = random_listing(seed);
    // The trace has both the seed and the bytes, so a failing listing can be repeated or copied
    // into the table.
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + hex(listing));
    check_against_conversions(listing);
    // Stops at the first failing seed, so its report is not buried under later ones.
    if (HasFailure()) break;
  }
}

TEST(CheckAgainstConversions, ImagesCutAndDamaged) {
  const Bytes image = bytes_of(read_file(examples_dir() / "curves.bin"));
  // Makes sure that the sizes below only ever cut the image and do not pad it.
  ASSERT_EQ(image.size(), 8192u);
  for (std::size_t size = 0; size <= image.size(); size += 97) {
    // Two files for each size: one cut bare, whose header still speaks of the whole image, and one
    // with length and checksum made to fit, which gets past the checksum and ends inside the
    // records. The second is at least 7 bytes long, as truncated needs a whole header.
    for (const Bytes& file : {cut(image, size), truncated(image, std::max<std::size_t>(size, 7))}) {
      const Conversion decoded = Conversion::decode(file);
      std::string refusal;
      for (const Diagnostic& d : check_image(file).diagnostics) {
        EXPECT_LE(d.end, file.size());
        if (d.kind == DiagnosticKind::kRefused) refusal += d.message + "\r\n";
      }
      // An image that decodes must give no refusal at all; otherwise the text must be the
      // decoder's to the byte.
      EXPECT_EQ(refusal, decoded.status == 0 ? "" : decoded.console) << size;
    }
  }
}

// The corpus's programs: their refusals are the command line's; and a summary of what they give,
// each kind's count and the programs with a target that names no line.
TEST(CheckAgainstConversions, Corpus) {
  if (!have_corpus()) GTEST_SKIP() << "no corpus folder at " << corpus_dir();
  std::map<std::string, int> kinds;
  std::string missing;
  int files = 0;
  int clean = 0;
  for (const fs::path& path : corpus_listings()) {
    SCOPED_TRACE(path.filename().string());
    const std::string listing = read_file(path);
    // This and the number of files are what can fail here. Diagnostics in the corpus are only
    // counted and printed, as real programs may well have them.
    check_against_conversions(listing);
    ++files;
    const CheckResult result = check(bytes_of(listing));
    clean += result.diagnostics.empty() ? 1 : 0;
    std::string targets;
    for (const Diagnostic& d : result.diagnostics) {
      // A kind not seen before starts at 0, so the summary lists just the kinds that came up, in
      // the order of their names.
      ++kinds[name_of(d.kind)];
      if (d.kind == DiagnosticKind::kMissingTarget) {
        // The target is the number as stored, so one past 65535 appears here with its low 16 bits.
        targets += ' ' + std::to_string(d.target) + " (line " + std::to_string(d.line) + ')';
      }
    }
    // Programs whose targets all exist are left out of this list.
    if (!targets.empty()) missing += "  " + path.filename().string() + ':' + targets + '\n';
  }
  std::cout << "[ corpus   ] " << files << " programs, " << clean << " clean\n";
  for (const auto& [kind, count] : kinds)
    std::cout << "[ corpus   ] " << kind << ": " << count << '\n';
  std::cout << "[ corpus   ] targets that name no line:\n" << missing;
  EXPECT_GT(files, 40);
}

}  // namespace
