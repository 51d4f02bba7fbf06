// Breakdowns against the conversions: the spans of a listing give back the records
// the encoder stores, the items of an image give back the listing the decoder writes.
#include "convert/breakdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "convert/program.h"
#include "image/keywords.h"
#include "tests/support/files.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;

// Rebuilds the result of a conversion from what inspect_listing and inspect_image return, and
// compares it with what Conversion::encode and Conversion::decode give for the same bytes. Two
// helpers carry most of this: check_listing goes through records_from_spans and check_image
// through listing_from_items, and both then match the inspection's outcome to the console message.
// The tests feed them example files, a corpus if there is one, seeded random input and hand-made
// edge cases; the remaining tests pin down span kinds, header fields and limits directly. The
// helpers report mostly through EXPECT, which does not stop the caller, so the two random loops
// look at HasFailure to end at the first bad input.
std::string success_line(std::size_t used) {
  return "Encoding sucessful! " + std::to_string(used) + " bytes used.\r\n";
}

// Folds ASCII letters only and does not depend on the locale: 'G' (71) becomes 71 - 65 + 97 = 103,
// 'g', while a byte such as 0xD8 lies outside 'A' to 'Z' and comes back unchanged, whether char is
// signed or not.
char lower_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The records (length byte, line number, body, line end) of the stored lines, rebuilt from the
// spans alone; checks on the way that the spans cover the listing in order and stand for the
// text under them.
Bytes records_from_spans(std::string_view listing, const ListingInspection& inspection) {
  // The end of the span before; the next one has to begin exactly here.
  std::size_t at = 0;
  for (const ListingSpan& span : inspection.spans) {
    EXPECT_EQ(span.begin, at) << "a gap or an overlap";
    EXPECT_LT(span.begin, span.end);
    // Moved on even when the check above failed, so one gap is reported once and not again for
    // each span behind it.
    at = span.end;
    const std::string_view text = listing.substr(span.begin, span.end - span.begin);
    if (span.kind == ListingSpanKind::kKeyword) {
      std::string lower(text);
      for (char& c : lower) c = lower_case(c);
      // A keyword may have carriage returns inside it that the encoder drops: "GO\rTO" is compared
      // as "goto". An unknown code turns into "?" below and shows up as a mismatch instead of an
      // exception.
      lower.erase(std::remove(lower.begin(), lower.end(), '\r'), lower.end());
      EXPECT_EQ(lower, keyword_text(static_cast<std::uint8_t>(span.value)).value_or("?"));
    } else if (span.kind == ListingSpanKind::kCharacter) {
      EXPECT_EQ(text.size(), 1u);
      // Characters are stored in lower case, so an "X" in the listing must have the value 0x78.
      // The cast keeps bytes from 0x80 up from comparing as negative numbers.
      EXPECT_EQ(static_cast<std::uint8_t>(lower_case(text[0])), span.value);
    } else if (span.kind == ListingSpanKind::kCarriageReturn) {
      // npos means that nothing but carriage returns was found; one span may hold a whole run of
      // them.
      EXPECT_EQ(text.find_first_not_of('\r'), std::string_view::npos);
    } else if (span.kind == ListingSpanKind::kLineFeed) {
      EXPECT_EQ(text, "\n");
    } else if (span.kind == ListingSpanKind::kNumber) {
      // Kinds without a branch here are held only to the coverage checks above.
      EXPECT_EQ(text.find_first_not_of("0123456789"), std::string_view::npos) << text;
    }
  }
  // With no spans at all this demands that the inspection ended at offset 0.
  EXPECT_EQ(at, inspection.inspected_end);

  Bytes records;
  for (const InspectedLine& line : inspection.lines) {
    // Lines that are left out, refused or not read have spans too, but no record in the image.
    if (line.outcome != LineOutcome::kStored) continue;
    Bytes body;
    // A line does not own its spans: first_span and span_count mark out its stretch of the one
    // list that all lines share.
    for (std::size_t i = line.first_span; i < line.first_span + line.span_count; ++i) {
      const ListingSpan& span = inspection.spans[i];
      switch (span.kind) {
        case ListingSpanKind::kKeyword:
        case ListingSpanKind::kCharacter:
          body.push_back(static_cast<std::uint8_t>(span.value));
          break;
        case ListingSpanKind::kNumber:
          // A number token takes three bytes, the mark 0x0E and then the value with its low byte
          // first: 10 becomes 0E 0A 00, and 1999 (0x07CF) becomes 0E CF 07.
          body.insert(body.end(), {0x0E, static_cast<std::uint8_t>(span.value & 0xFF),
                                   static_cast<std::uint8_t>(span.value >> 8)});
          break;
        // The other kinds, such as the line number, the blank behind it, dropped text and line
        // ends, add nothing to the body.
        default:
          break;
      }
    }
    // body_size counts the body alone, without the four bytes that the record adds around it.
    EXPECT_EQ(body.size(), line.body_size);
    // The length counts the whole record: itself, two bytes of line number, the body and the
    // closing 0x0D. The five body bytes 83 20 0E 0A 00 give 9. As it must fit one byte, a body can
    // have at most 251 bytes.
    records.push_back(static_cast<std::uint8_t>(body.size() + 4));
    records.push_back(static_cast<std::uint8_t>(line.number & 0xFF));
    records.push_back(static_cast<std::uint8_t>(line.number >> 8));
    records.insert(records.end(), body.begin(), body.end());
    records.push_back(0x0D);
  }
  return records;
}

// The strings and remarks that `keep` takes, as "begin-end kind" words.
template <typename Keep>
std::string region_words(const std::vector<TextRegion>& regions, Keep keep) {
  // Each word ends with a blank, so two lists are equal only if they have the same regions in the
  // same order. A kind other than kRemark is written as a string.
  std::string words;
  for (const TextRegion& r : regions) {
    if (!keep(r)) continue;
    words += std::to_string(r.range.begin) + '-' + std::to_string(r.range.end) +
             (r.kind == Standing::kRemark ? "r " : "s ");
  }
  return words;
}
// Those of the stored lines.
std::string stored_regions(const ListingInspection& inspection) {
  return region_words(inspection.regions, [&](const TextRegion& r) {
    // r.line is an index into inspection.lines, not the BASIC line number.
    return inspection.lines[r.line].outcome == LineOutcome::kStored;
  });
}
std::string stored_regions(const Program& program) {
  // Nothing is filtered here, so the comparison in check_listing also demands that the model has
  // no regions from lines that are not stored.
  return region_words(program.regions, [](const TextRegion&) { return true; });
}

// Checks the inspection of `listing` against the encoder's result.
void check_listing(const std::string& listing) {
  const ListingInspection inspection = inspect_listing(bytes_of(listing));
  const Conversion encoded = Conversion::encode(listing);
  // The inspection's strings and remarks are the program model's, by the same finder (but for
  // where one open at a line's end stops among carriage returns: behind its last span's bytes
  // here, the model's line text there).
  const Program program = read_listing_program(bytes_of(listing));
  // Regions are compared only where both sides took in the whole listing; a refused one is judged
  // by its message and outcomes further down.
  if (!program.refused && listing.find('\r') == std::string::npos) {
    EXPECT_EQ(stored_regions(inspection), stored_regions(program));
  }
  // Runs for refused listings too, since the spans must cover the text without gaps whether or not
  // it can be encoded.
  const Bytes records = records_from_spans(listing, inspection);
  EXPECT_EQ(inspection.refused, encoded.status != 0) << encoded.console;
  if (encoded.status == 0) {
    // Returns from this helper at once if the size is wrong, as the iterators below reach into the
    // output.
    ASSERT_EQ(encoded.output.size(), 8192u);
    EXPECT_EQ(encoded.console, success_line(inspection.used));
    // The records start behind the 7 bytes of header. Only they are compared here; the end marker
    // behind them is counted in used, so records of 7 and 9 bytes go with a message of 17 bytes
    // used. Hex text makes a mismatch readable.
    EXPECT_EQ(hex(Bytes(encoded.output.begin() + 7, encoded.output.begin() + 7 + records.size())),
              hex(records));
    return;
  }
  // refused_line is used as an index next, so a value out of range must end the check here.
  ASSERT_LT(inspection.refused_line, inspection.lines.size());
  const InspectedLine& refused = inspection.lines[inspection.refused_line];
  const std::string number = std::to_string(refused.number);
  switch (refused.outcome) {
    case LineOutcome::kTooLong:
      EXPECT_EQ(encoded.console, "Line " + number + " is too long!\r\n");
      break;
    case LineOutcome::kUnstorable:
      EXPECT_EQ(encoded.console, "Line " + number + " has a character that cannot be stored!\r\n");
      break;
    case LineOutcome::kProgramFull:
      EXPECT_EQ(encoded.console, "Program is too long!\r\n");
      break;
    // Taken for any outcome that does not explain a refusal, which includes a line that was left
    // out.
    default:
      ADD_FAILURE() << "refused at a line that was stored";
  }
  // The encoder stops at the refused line, so the inspection must not claim to know what becomes
  // of those behind it.
  for (std::size_t i = inspection.refused_line + 1; i < inspection.lines.size(); ++i) {
    EXPECT_EQ(inspection.lines[i].outcome, LineOutcome::kNotRead);
  }
}

std::vector<std::string> example_listings() {
  std::vector<std::string> listings;
  for (const auto& entry : fs::directory_iterator(examples_dir())) {
    if (entry.path().extension() == ".bas") listings.push_back(read_file(entry.path()));
  }
  return listings;
}

TEST(InspectListing, SpansOfEveryExampleGiveItsRecords) {
  const std::vector<std::string> listings = example_listings();
  ASSERT_GE(listings.size(), 4u);
  for (const std::string& listing : listings) {
    SCOPED_TRACE(listing.substr(0, 40));
    check_listing(listing);
    const ListingInspection inspection = inspect_listing(bytes_of(listing));
    EXPECT_FALSE(inspection.refused);
    EXPECT_GT(inspection.lines.size(), 5u);
  }
}

TEST(InspectListing, Corpus) {
  if (!have_corpus()) GTEST_SKIP() << "no corpus folder at " << corpus_dir();
  int files = 0;
  for (const fs::path& path : corpus_listings()) {
    SCOPED_TRACE(path.filename().string());
    check_listing(read_file(path));
    ++files;
  }
  EXPECT_GT(files, 40);
}

TEST(InspectListing, KindsOfALine) {
  const std::string listing = "20 GOTO 10:x\r\n\r\n30\nab c  Print \x8F\n7 \x1A tail";
  const ListingInspection inspection = inspect_listing(bytes_of(listing));
  // Called for its coverage checks; the records it returns are not needed.
  records_from_spans(listing, inspection);
  std::string kinds;
  for (const ListingSpan& span : inspection.spans) {
    // One letter for each span kind, picked by the enum's numeric value, so the string has to
    // follow the enum's order: a kind added in the middle shifts the letters behind it. Here S is
    // the blank that ends the line number field, C a stored character, T a number token, D dropped
    // text, l a line left out and E the part from the Ctrl-Z on.
    kinds += "NSKTDCUXLRlEB"[static_cast<int>(span.kind)];
  }
  // 20 | ' ' | GOTO | ' ' | 10 | :x | \r | \n | \r | \n | 30 | \n | ab | ' ' | c | ' ' | ' '
  // | Print | ' ' | \x8F | \n | "7 ", which holds no text | \x1A tail
  EXPECT_EQ(kinds, "NSKCTDRLRLlLNSCCCKCULlE");
  ASSERT_EQ(inspection.lines.size(), 5u);
  EXPECT_EQ(inspection.lines[0].outcome, LineOutcome::kStored);
  EXPECT_EQ(inspection.lines[1].outcome, LineOutcome::kLeftOut);
  EXPECT_EQ(inspection.lines[2].outcome, LineOutcome::kLeftOut);
  EXPECT_EQ(inspection.lines[3].outcome, LineOutcome::kUnstorable);
  EXPECT_EQ(inspection.lines[3].number, 0);
  EXPECT_EQ(inspection.lines[4].outcome, LineOutcome::kNotRead);
  EXPECT_TRUE(inspection.refused);
  EXPECT_EQ(inspection.refused_line, 3u);
  EXPECT_EQ(inspection.spans[4].value, 10);  // the number token
}

TEST(InspectListing, StringsAndRemarks) {
  // A string to its closing quote or the line's end; a remark from REM or an apostrophe on; a
  // quote in the text a number token takes still opens a string.
  const std::string listing =
      "10 print \"a:rem\";x:rem \"b\n20 ' note \"c\n30 print \"open\n40 goto 5\"x\" y\n";
  const ListingInspection inspection = inspect_listing(bytes_of(listing));
  std::vector<std::string> found;
  for (const TextRegion& r : inspection.regions) {
    found.push_back(std::to_string(r.line) +
                    (r.kind == Standing::kRemark ? " remark " : " string ") +
                    listing.substr(r.range.begin, r.range.end - r.range.begin));
  }
  EXPECT_EQ(found,
            (std::vector<std::string>{"0 string \"a:rem\"", "0 remark rem \"b",
                                      "1 remark ' note \"c", "2 string \"open", "3 string \"x\""}));
}

TEST(InspectListing, AByteOrderMarkIsLabelledAsSuch) {
  // Written as two literals because a hex escape takes in all hex digits that follow it: joined
  // up, the "10" would become part of the last escape.
  const std::string listing =
      "\xEF\xBB\xBF"
      "10 GO\rTO 20\r\n";
  const ListingInspection inspection = inspect_listing(bytes_of(listing));
  records_from_spans(listing, inspection);
  ASSERT_FALSE(inspection.spans.empty());
  EXPECT_EQ(inspection.spans[0].kind, ListingSpanKind::kByteOrderMark);
  EXPECT_EQ(inspection.spans[0].begin, 0u);
  EXPECT_EQ(inspection.spans[0].end, 3u);
  EXPECT_EQ(inspection.spans[1].kind, ListingSpanKind::kLineNumber);
  EXPECT_EQ(inspection.spans[1].begin, 3u);
  EXPECT_EQ(inspection.spans[3].kind, ListingSpanKind::kKeyword);  // the carriage return inside
  // The mark takes bytes 0 to 2, "10" takes 3 and 4, the blank takes 5, and "GO\rTO" with its
  // carriage return takes 6 to 10, so the keyword ends at 11.
  EXPECT_EQ(inspection.spans[3].end, 11u);
  EXPECT_EQ(inspection.lines[0].begin, 0u);  // the mark goes with the first line
  // Bytes that only begin like a mark are the text.
  const std::string not_a_mark =
      "\xEF\xBB"
      "10 x\n";
  const ListingInspection other = inspect_listing(bytes_of(not_a_mark));
  records_from_spans(not_a_mark, other);
  EXPECT_EQ(other.spans[0].kind, ListingSpanKind::kLineNumber);
}

TEST(InspectListing, GeneratedListings) {
  static const char* const kPieces[] = {
      " ",      "  ",    "a",    "x1",    "10",      "7",    "\"",   ":",    ";",   ",",
      ")",      "GOTO ", "then", "gosub", "restore", "A",    "Q$",   "\t",   "cos", "peek",
      "keypad", "\xD8",  "\xB4", "\x01",  "\r",      "\x1A", "\x0E", "\x89", "-5 ", "00012x"};
  // The engine gives the same numbers everywhere for one seed, but the distributions may differ
  // between standard libraries. The hex dump in the trace identifies a failing listing, not the
  // round it came in.
  std::mt19937 random(20261223);
  std::uniform_int_distribution<int> lines(0, 30);
  std::uniform_int_distribution<int> pieces(0, 30);
  // Indexes two tables as one: with 30 pieces, 0 to 29 pick a piece and 30 picks kKeywords[0]. The
  // upper bound is inclusive, hence the -1.
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) + kKeywordSearchCount - 1);
  // Reaches past both ends of 16 bits, so that negative line numbers and ones above 65535 come up.
  std::uniform_int_distribution<int> number(-3, 70000);
  for (int i = 0; i < 1500; ++i) {
    std::string listing = random() % 8 == 0 ? "\xEF\xBB\xBF" : "";
    for (int n = lines(random); n > 0; --n) {
      // About one line in eight gets no number and starts with whatever piece comes first.
      if (random() % 8 != 0) listing += std::to_string(number(random)) + " ";
      // The rare line of 300 pieces is there to pass the limit of 251 body bytes, which up to 30
      // short pieces seldom reach.
      const int count = random() % 50 == 0 ? 300 : pieces(random);
      for (int p = count; p > 0; --p) {
        const std::size_t k = piece(random);
        listing += k < std::size(kPieces) ? std::string(kPieces[k])
                                          : std::string(kKeywords[k - std::size(kPieces)].text);
      }
      listing += random() % 4 == 0 ? "\r\n" : "\n";
    }
    // Takes off the last byte, so the last line may end without a line feed, or with a bare
    // carriage return if it ended in CR LF.
    if (random() % 3 == 0 && !listing.empty()) listing.pop_back();
    SCOPED_TRACE(hex(listing));
    check_listing(listing);
    if (HasFailure()) break;
  }
}

TEST(InspectListing, ProgramTooLongNamesTheLineThatNoLongerFits) {
  std::string listing = read_file(examples_dir() / "curves.bas");
  listing += "9999 REM one line more\r\n10000 END\r\n";
  const ListingInspection inspection = inspect_listing(bytes_of(listing));
  check_listing(listing);
  ASSERT_TRUE(inspection.refused);
  EXPECT_EQ(inspection.lines[inspection.refused_line].number, 9999);
  EXPECT_EQ(inspection.lines[inspection.refused_line].outcome, LineOutcome::kProgramFull);
  EXPECT_EQ(inspection.used, 7668u);
}

TEST(InspectListing, LimitStopsTheSpansButNotTheCount) {
  std::string listing;
  for (int i = 1; i <= 100; ++i)
    listing += std::to_string(i) + " PRINT " + std::to_string(i) + "\n";
  const ListingInspection whole = inspect_listing(bytes_of(listing));
  const ListingInspection cut = inspect_listing(bytes_of(listing), 50);
  // The count goes on to the end of the listing, although spans and lines stop near the limit.
  EXPECT_EQ(cut.used, whole.used);
  EXPECT_LT(cut.lines.size(), whole.lines.size());
  EXPECT_GE(cut.inspected_end, 50u);
  // The limit may be overrun to finish what was begun, but by less than two of these lines.
  EXPECT_LT(cut.inspected_end, 70u);
  ASSERT_FALSE(cut.spans.empty());
  EXPECT_EQ(cut.spans.back().end, cut.inspected_end);
}

// --- Images -----------------------------------------------------------------------------------

// The listing that the decoder writes, rebuilt from the items; checks that they cover the file.
std::string listing_from_items(std::span<const std::uint8_t> file,
                               const ImageInspection& inspection) {
  std::size_t at = 0;
  for (const ImageItem& item : inspection.items) {
    EXPECT_EQ(item.begin, at) << "a gap or an overlap";
    EXPECT_LT(item.begin, item.end);
    at = item.end;
  }
  // With a limit the items stop early, so only a complete inspection must reach the end of the
  // file.
  if (!inspection.cut) {
    EXPECT_EQ(at, file.size());
  }
  std::string listing;
  // Goes by records, not by all items, so that header fields, the end marker and the fill stay out
  // of the text.
  for (const ImageRecord& record : inspection.records) {
    for (std::size_t i = record.first_item; i < record.first_item + record.item_count; ++i) {
      const ImageItem& item = inspection.items[i];
      switch (item.kind) {
        case ImageItemKind::kLineNumber:
          // The decoder puts two blanks behind a line number.
          listing += std::to_string(item.value) + "  ";
          break;
        case ImageItemKind::kKeyword:
          listing += keyword_text(static_cast<std::uint8_t>(item.value)).value_or("?");
          break;
        case ImageItemKind::kNumber:
          listing += std::to_string(item.value);
          break;
        case ImageItemKind::kCharacter:
          // A 0x0A stored inside a body comes out as carriage return and line feed, like the end
          // of a record.
          if (item.value == '\n') listing += '\r';
          listing += static_cast<char>(item.value);
          break;
        case ImageItemKind::kRecordEnd:
          listing += "\r\n";
          break;
        default:
          break;
      }
    }
  }
  return listing;
}

void check_image(const Bytes& file) {
  const ImageInspection inspection = inspect_image(file);
  const Conversion decoded = Conversion::decode(file);
  const std::string listing = listing_from_items(file, inspection);
  // Each outcome goes with one message. The text is compared only for complete and truncated
  // images, where the decoder keeps the lines it got to.
  switch (inspection.outcome) {
    case ImageOutcome::kComplete:
      EXPECT_EQ(decoded.console, "Decodeing sucessful!\r\n");
      EXPECT_EQ(hex(decoded.output_text()), hex(listing));
      break;
    case ImageOutcome::kTruncated:
    case ImageOutcome::kHeaderCut:
      EXPECT_EQ(decoded.console, "This Korvo binary file is truncated!\r\n");
      EXPECT_EQ(hex(decoded.output_text()), hex(listing));
      break;
    case ImageOutcome::kNotKorvo:
      EXPECT_EQ(decoded.console, "This is not a Korvo binary file!\r\n");
      break;
    case ImageOutcome::kOtherVersion:
      // Only the start is compared, as the version found in the file follows it.
      EXPECT_EQ(decoded.console.find("This Korvo binary file is version "), 0u);
      break;
    case ImageOutcome::kBadChecksum:
      EXPECT_EQ(decoded.console, "This Korvo binary file has a bad CRC!\r\n");
      EXPECT_FALSE(inspection.checksum_matches);
      break;
  }
  // Whatever gets past the magic must also be detected as an image. An empty file counts as a
  // listing for detect_kind, so its inspection has to say kNotKorvo.
  if (inspection.outcome != ImageOutcome::kNotKorvo) {
    EXPECT_EQ(detect_kind(file), FileKind::kImage);
  }
}

TEST(InspectImage, Examples) {
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(examples_dir())) {
    if (entry.path().extension() != ".bin") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const Bytes image = bytes_of(read_file(entry.path()));
    const ImageInspection inspection = inspect_image(image);
    EXPECT_EQ(inspection.outcome, ImageOutcome::kComplete);
    EXPECT_EQ(inspection.computed_checksum, inspection.header.checksum);
    EXPECT_TRUE(inspection.checksum_matches);
    // Bytes 5 and 6 hold the covered length, and the top bit of byte 6 is the autorun flag.
    EXPECT_EQ(inspection.autorun, (image[6] & 0x80) != 0);
    EXPECT_EQ(inspection.items.back().kind, ImageItemKind::kFill);
    EXPECT_EQ(inspection.items.back().end, 8192u);
    check_image(image);
    // Behind an ssc header, and cut short at every tenth byte.
    Bytes with_header(512, 0xAA);
    with_header.insert(with_header.end(), image.begin(), image.end());
    EXPECT_TRUE(inspect_image(with_header).ssc_header);
    check_image(with_header);
    for (std::size_t size = 0; size < image.size(); size += 10) {
      check_image(Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size)));
    }
    ++examples;
  }
  EXPECT_GE(examples, 4);
}

TEST(InspectImage, CorruptedAndRandomImages) {
  const Bytes hello = bytes_of(read_file(examples_dir() / "hello.bin"));
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 1500; ++i) {
    Bytes file = hello;
    const int changes = i % 5;
    for (int c = 0; c < changes; ++c)
      file[random() % 200] = static_cast<std::uint8_t>(byte(random));
    if (i % 3 == 0) file.resize(random() % file.size());
    if (i % 7 == 0) {
      // Sizes run from 0 to 8999, so some files are shorter than an image and some are longer.
      file.assign(random() % 9000, 0);
      for (auto& b : file) b = static_cast<std::uint8_t>(byte(random));
      // The comma puts both assignments under the if. With the magic in place the random bytes get
      // past the first check and reach the later ones.
      if (file.size() > 2) file[0] = 'B', file[1] = 'F';
    }
    SCOPED_TRACE(
        hex(Bytes(file.begin(), file.begin() + std::min<std::ptrdiff_t>(40, std::ssize(file)))));
    check_image(file);
    if (HasFailure()) break;
  }
}

// The images of the corpus's listings, whole and cut short every 500 bytes.
TEST(InspectImage, Corpus) {
  if (!have_corpus()) GTEST_SKIP() << "no corpus folder at " << corpus_dir();
  int images = 0;
  for (const fs::path& path : corpus_listings()) {
    SCOPED_TRACE(path.filename().string());
    const Conversion encoded = Conversion::encode(read_file(path));
    if (encoded.output.empty()) continue;  // refused: no image
    check_image(encoded.output);
    for (std::size_t size = 0; size < encoded.output.size(); size += 500) {
      check_image(Bytes(encoded.output.begin(),
                        encoded.output.begin() + static_cast<std::ptrdiff_t>(size)));
    }
    ++images;
  }
  EXPECT_GT(images, 40);
}

// Records that run on behind the image's 8192 bytes end with them, as in the decoder: the
// record cut there is incomplete and what follows is one item, behind the image. Behind an
// ssc header too; an end marker at the image's last byte is still reached.
TEST(InspectImage, RecordsEndWithTheImage) {
  ImageBuilder run_on;
  // Each record takes 6 + 4 = 10 bytes, 9000 in all, while only 8185 fit behind the header: 818
  // records are whole and the next is cut after 5 bytes.
  for (std::uint16_t n = 1; n <= 900; ++n) run_on.line(n, "89 20 78 78 78 78");
  ImageBuilder marker_last;
  for (std::uint16_t n = 1; n <= 817; ++n) marker_last.line(n, "89 20 78 78 78 78");
  // 817 records of 10 bytes and this one of 14 make 8184, so with the header they fill bytes 0 to
  // 8190 and the end marker falls on byte 8191.
  marker_last.line(818, "89 20 78 78 78 78 78 78 78 78");
  const struct {
    const char* name;
    Bytes file;
    std::size_t image_end;
    ImageOutcome outcome;
  } kCases[] = {
      {"records run on", run_on.covering(0).bytes_running_on(16384), 8192,
       ImageOutcome::kTruncated},
      {"... with a length that covers bytes behind the image",
       run_on.covering(0x7FFF).bytes_running_on(16384), 8192, ImageOutcome::kBadChecksum},
      {"end marker at the image's last byte", marker_last.covering(0).bytes_running_on(16384), 8192,
       ImageOutcome::kComplete},
  };
  for (const auto& c : kCases) {
    for (const bool ssc_header : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (ssc_header ? ", behind an ssc header" : ""));
      Bytes file = c.file;
      if (ssc_header) file.insert(file.begin(), 512, 0xAA);
      const std::size_t image_end = c.image_end + (ssc_header ? 512 : 0);
      const ImageInspection inspection = inspect_image(file);
      EXPECT_EQ(inspection.outcome, c.outcome);
      // The covered bytes are summed up to the image's end, each one behind it counting -1.
      std::uint32_t sum = 0;
      for (std::size_t i = 0; i < inspection.covered; ++i) {
        // 8185 is 8192 less the header, so the sum starts at byte 7, or at 519 behind an ssc
        // header. Adding 0xFFFF is the same as taking away 1 once the sum is cut to 16 bits.
        sum += image_end - 8185 + i < image_end ? file[image_end - 8185 + i] : 0xFFFFu;
      }
      EXPECT_EQ(inspection.computed_checksum, static_cast<std::uint16_t>(sum));
      check_image(file);
      // back() on an empty list is undefined, so the test stops here if there are no items.
      ASSERT_FALSE(inspection.items.empty());
      EXPECT_EQ(inspection.items.back().kind, ImageItemKind::kBeyond);
      EXPECT_EQ(inspection.items.back().begin, image_end);
      ASSERT_FALSE(inspection.records.empty());
      EXPECT_LE(inspection.records.back().end, image_end);
      EXPECT_EQ(inspection.records.back().complete, c.outcome == ImageOutcome::kComplete);
    }
  }
}

TEST(InspectImage, HeaderFields) {
  const Bytes image = ImageBuilder{}.line(10, "89 20 78").autorun().bytes();
  const ImageInspection inspection = inspect_image(image);
  ASSERT_GE(inspection.items.size(), 11u);
  const ImageItemKind expected[] = {
      ImageItemKind::kMagicField,  ImageItemKind::kVersionField, ImageItemKind::kChecksumField,
      ImageItemKind::kLengthField, ImageItemKind::kRecordLength, ImageItemKind::kLineNumber,
      ImageItemKind::kKeyword,     ImageItemKind::kCharacter,    ImageItemKind::kCharacter,
      ImageItemKind::kRecordEnd,   ImageItemKind::kProgramEnd,   ImageItemKind::kFill};
  ASSERT_EQ(inspection.items.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(inspection.items[i].kind, expected[i]) << i;
  }
  EXPECT_TRUE(inspection.autorun);
  // One record of 3 + 4 = 7 bytes and the end marker.
  EXPECT_EQ(inspection.covered, 8u);
  // The item holds the raw length field: 8 with the autorun bit 0x8000 still in it, which covered
  // leaves out.
  EXPECT_EQ(inspection.items[3].value, 0x8008u);
  ASSERT_EQ(inspection.records.size(), 1u);
  EXPECT_EQ(inspection.records[0].line_number, 10);
  EXPECT_TRUE(inspection.records[0].complete);
}

TEST(InspectImage, LimitLeavesTheRestOut) {
  const Bytes image = bytes_of(read_file(examples_dir() / "curves.bin"));
  const ImageInspection cut = inspect_image(image, 100);
  EXPECT_TRUE(cut.cut);
  // The outcome is that of the whole image, though the items stop early.
  EXPECT_EQ(cut.outcome, ImageOutcome::kComplete);
  EXPECT_LT(cut.items.back().begin, 100u);
  // An item that begins before the limit is kept whole.
  EXPECT_GE(cut.items.back().end, 100u);
}

TEST(DetectKind, MagicDirectlyOrBehindAnSscHeader) {
  EXPECT_EQ(detect_kind(bytes_of("BF0")), FileKind::kImage);
  EXPECT_EQ(detect_kind(bytes_of("10 PRINT")), FileKind::kListing);
  EXPECT_EQ(detect_kind(bytes_of("")), FileKind::kListing);
  EXPECT_EQ(detect_kind(bytes_of("B")), FileKind::kListing);
  // A header of 512 bytes is accepted only by the exact total of 8704 bytes; the magic is then
  // looked for at byte 512.
  Bytes ssc(512 + 8192, 0);
  EXPECT_EQ(detect_kind(ssc), FileKind::kListing);
  ssc[512] = 'B';
  ssc[513] = 'F';
  EXPECT_EQ(detect_kind(ssc), FileKind::kImage);
  ssc.push_back(0);  // no longer the size of an ssc file
  EXPECT_EQ(detect_kind(ssc), FileKind::kListing);
}

}  // namespace
