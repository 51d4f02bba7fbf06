// Renumbering: a table of listings with the text each becomes, images with the bytes, the
// refusals, and the properties over the examples, the corpus and generated listings: twice is
// once, and the renumbered listing encodes to the original's image with its numbers mapped,
// which is also what renumbering the image gives.
#include "convert/renumber.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/random_listing.h"
#include "tests/support/reference.h"
#include "tests/support/run.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

// Spells out the options for rows that need more than `{}`, which stands for 10 by 10 with a
// target that names no line refused. The order is first number, step, then whether such targets
// are kept.
RenumberOptions from(std::uint16_t start, std::uint16_t step, bool keep_missing = false) {
  return {start, step, keep_missing};
}

// Joins the map as "5>10 5>20 3>30", old number before new, in program order. Two lines that share
// an old number stay two entries, so one string comparison checks count, order and values.
std::string lines_of(const RenumberResult& result) {
  std::string lines;
  for (const LineMap& line : result.lines) {
    lines += (lines.empty() ? "" : " ") + std::to_string(line.from) + '>' + std::to_string(line.to);
  }
  return lines;
}

struct ListingCase {
  const char* name;
  std::string listing;
  RenumberOptions options;
  // The whole expected text, compared byte for byte: blanks, letter case and line ends count as
  // much as the numbers do.
  std::string renumbered;
};

const ListingCase kListingCases[] = {
    {"lines and a target", "5 print\n7 goto 5\n", {}, "10 print\n20 goto 10\n"},
    {"CR LF line ends", "1 print\r\n2 goto 1\r\n", {}, "10 print\r\n20 goto 10\r\n"},
    {"a last line without a line feed", "1 goto 1", {}, "10 goto 10"},
    {"gosub, restore and then",
     "1 gosub 2\n2 restore 3\n3 if x then 1\n",
     {},
     "10 gosub 20\n20 restore 30\n30 if x then 10\n"},
    {"upper case and blanks kept", "1  GOTO   2 \n2 END\n", {}, "10  GOTO   20 \n20 END\n"},
    {"the text a token takes kept",
     "1 gosub 2:print x\n2 return\n",
     {},
     "10 gosub 20:print x\n20 return\n"},
    // Only the first is a target, stored as a token; the rest of the list is dropped, but the
    // listing names lines by it, and its numbers follow where they name one.
    {"on goto: the list behind the first follows",
     "1 on x goto 2,3\n2 end\n3 end\n",
     {},
     "10 on x goto 20,30\n20 end\n30 end\n"},
    {"on goto: a listed number that names no line stays",
     "110 ON I GOTO 111,112,999,113 :PRINT\n111 END\n112 END\n113 END\n",
     {},
     "10 ON I GOTO 20,30,999,40 :PRINT\n20 END\n30 END\n40 END\n"},
    {"on gosub: the list ends where a comma has no digits behind it",
     "1 on x gosub 2,3,,2\n2 end\n3 end\n",
     {},
     "10 on x gosub 20,30,,2\n20 end\n30 end\n"},
    {"numbers in the dropped text but not in a list stay",
     "1 goto 2x3,3\n2 end\n3 end\n",
     {},
     "10 goto 20x3,3\n20 end\n30 end\n"},
    {"two targets after one goto", "1 goto 1 2\n2 end\n", {}, "10 goto 10 20\n20 end\n"},
    {"a first number and a step", "1 print\n2 print\n3 goto 2\n", from(1000, 1),
     "1000 print\n1001 print\n1002 goto 1001\n"},
    // Only digits change: a plus sign stays; a minus sign goes, the new number not negative.
    {"leading zeros and a sign", "005 goto 005\n+7 goto 7\n", {}, "10 goto 10\n+20 goto 20\n"},
    {"a plus sign behind a tab", "\t+5 print\n", {}, "\t+10 print\n"},
    {"a number that keeps its value keeps its digits",
     "010 goto 010\n20 goto 010\n",
     {},
     "010 goto 010\n20 goto 010\n"},
    {"a negative line number", "-5 print\n7 goto 65531\n", {}, "10 print\n20 goto 10\n"},
    {"a line number past 65535", "70000 print\n1 goto 4464\n", {}, "10 print\n20 goto 10\n"},
    {"a target past 65535", "1 goto 65537\n", {}, "10 goto 10\n"},
    {"numbers that go down",
     "30 print\n10 goto 30\n20 goto 10\n",
     {},
     "10 print\n20 goto 10\n30 goto 20\n"},
    // A target with a number that two lines share names the first, which a jump reaches.
    {"a number twice", "10 print\n10 end\n20 goto 10\n", from(100, 1),
     "100 print\n101 end\n102 goto 100\n"},
    {"blank lines and lines left out kept",
     "5 print\n\n7\n   \n9 goto 5\n",
     {},
     "10 print\n\n7\n   \n20 goto 10\n"},
    {"carriage returns inside numbers kept behind",
     "1\r5 print\n2 goto 1\r5\n",
     {},
     "10\r print\n20 goto 10\r\n"},
    {"carriage returns for line ends: one line",
     "1 print\r2 goto 1\r",
     {},
     "10 print\r2 goto 10\r"},
    {"the text behind Ctrl-Z kept",
     "1 goto 1\n\x1a"
     "2 goto 2\n",
     {},
     "10 goto 10\n\x1a"
     "2 goto 2\n"},
    // A Ctrl-Z right behind a number token's digits: the text it takes is empty, and what
    // follows the Ctrl-Z is no list.
    {"a Ctrl-Z behind a number token", "1 goto 1\x1a,1\n", {}, "10 goto 10\x1a,1\n"},
    {"a Ctrl-Z inside a list", "1 goto 1,1\x1a,1\n", {}, "10 goto 10,10\x1a,1\n"},
    {"a byte-order mark kept",
     "\xEF\xBB\xBF"
     "1 goto 1\n",
     {},
     "\xEF\xBB\xBF"
     "10 goto 10\n"},
    {"a tab before the number", "\t5 print\n", {}, "\t10 print\n"},
    {"something behind the number", "5x print\n", {}, "10x print\n"},
    {"no digits: line 0, given digits", "x print\n1 goto 0\n", {}, "10x print\n20 goto 10\n"},
    // A line that begins with a blank takes its number from its text, which stays as it was.
    {"a line that begins with a blank", "  5 print\n1 goto 5\n", {}, "10  5 print\n20 goto 10\n"},
    {"a target that names no line, kept", "1 goto 7\n2 goto 1\n", from(10, 10, true),
     "10 goto 7\n20 goto 10\n"},
    {"nothing to renumber", "\n\n", {}, "\n\n"},
};

TEST(RenumberListing, Table) {
  for (const ListingCase& c : kListingCases) {
    SCOPED_TRACE(c.name);
    const RenumberResult result = renumber(bytes_of(c.listing), c.options);
    // The message is printed on failure because a refusal puts its reason there.
    EXPECT_EQ(result.status, kRenumbered) << result.message;
    EXPECT_EQ(text_of(result.output), c.renumbered);
  }
}

TEST(RenumberListing, MessageAndLines) {
  // Both lines numbered 5 get a new number of their own, 10 and 20, and the map follows the order
  // of the text, not of the numbers: 3 comes last.
  RenumberResult result = renumber(bytes_of("5 print\n5 end\n3 goto 5\n"));
  EXPECT_EQ(result.message, "Renumbered 3 lines from 10 by 10.");
  EXPECT_EQ(lines_of(result), "5>10 5>20 3>30");
  result = renumber(bytes_of("1 goto 7\n2 goto 8\n"), from(10, 10, true));
  EXPECT_EQ(result.message,
            "Renumbered 2 lines from 10 by 10. 2 targets that name no line left as they were.");
  // One target instead of two, since the message words the singular differently: "1 line", "1
  // target that names", "it was".
  result = renumber(bytes_of("1 goto 7\n"), from(10, 10, true));
  EXPECT_EQ(result.message,
            "Renumbered 1 line from 10 by 10. 1 target that names no line left as it was.");
  // Of the list 2,3,9 the first is the stored target. The 3 names a line and becomes 30, while the
  // 9 names none and stays. That 9 does not refuse the listing although the options are the
  // defaults, because the rule on missing targets concerns stored targets.
  result = renumber(bytes_of("1 on x goto 2,3,9\n2 end\n3 end\n"));
  EXPECT_EQ(result.message,
            "Renumbered 3 lines from 10 by 10. 1 number listed behind a jump's first (which the "
            "image does not store) changes to match. 1 number listed behind a jump's first names "
            "no line, left as it was.");
  // An empty program counts as renumbered, not as refused, with a message of its own and no output
  // bytes.
  result = renumber(bytes_of(""));
  EXPECT_EQ(result.status, kRenumbered);
  EXPECT_EQ(result.message, "Nothing to renumber: the program has no lines.");
  EXPECT_EQ(result.output.size(), 0u);
}

struct Refusal {
  const char* name;
  // Bytes rather than text, so that listings and images share one table; `renumber` tells them
  // apart by their content.
  Bytes file;
  RenumberOptions options;
  std::string message;
};

// Line 10 with "goto 20", truncated in its record: the header fits what is left.
Bytes truncated_image() {
  // The header takes 7 bytes and the covered length is 5, so the 12 bytes kept hold what the
  // checksum covers. The record itself is 9 bytes long, 7 to 15, and so breaks off inside its
  // body.
  Bytes image = ImageBuilder{}.line(10, "83 20 0E 14 00").covering(5).bytes();
  image.resize(12);
  return image;
}

// Takes the image by value, so the caller's copy keeps its bytes. `at` must lie inside the image.
// The refusal table changes offset 3, the low byte of the checksum.
Bytes with_byte(Bytes image, std::size_t at, std::uint8_t byte) {
  image[at] = byte;
  return image;
}

// Line i goes to 100 + i, so no target names a line as long as `count` is at most 100. With 12
// lines the targets are 101 to 112.
std::string lines_going_to_nowhere(int count) {
  std::string listing;
  for (int i = 1; i <= count; ++i)
    listing += std::to_string(i) + " goto " + std::to_string(100 + i) + "\n";
  return listing;
}

const Refusal kRefusals[] = {
    {"a target to no line",
     bytes_of("1 goto 7\n2 end\n"),
     {},
     "Not renumbered: 1 target names no line of the program: line 1 names 7."},
    {"many targets to no line",
     bytes_of(lines_going_to_nowhere(12)),
     {},
     "Not renumbered: 12 targets name no line of the program: line 1 names 101, line 2 names "
     "102, line 3 names 103, line 4 names 104, line 5 names 105, line 6 names 106, line 7 names "
     "107, line 8 names 108, line 9 names 109, line 10 names 110, and 2 more."},
    {"past 65535", bytes_of("1 print\n2 print\n3 print\n"), from(65520, 10),
     "Not renumbered: line 3, line 3 of 3, would be numbered 65540, past 65535."},
    {"a step of 0", bytes_of("1 print\n"), from(10, 0),
     "Not renumbered: the step must be 1 or more."},
    {"a listing the encoder refuses",
     bytes_of("1 goto 7\n2 print \x8f\n"),
     {},
     "Line 2 has a character that cannot be stored!"},
    {"an image with a target to no line",
     ImageBuilder{}.line(10, "83 0E 07 00").bytes(),
     {},
     "Not renumbered: 1 target names no line of the program: line 10 names 7."},
    {"an image past 65535", ImageBuilder{}.line(1, "89").line(2, "89").bytes(), from(65535, 1),
     "Not renumbered: line 2, line 2 of 2, would be numbered 65536, past 65535."},
    // A target kept as it was that would come to name a line: the jump would move there.
    {"a kept target that would name a line", bytes_of("5 goto 30\n7 end\n"), from(30, 10, true),
     "Not renumbered: 1 target that names no line would then name one, and the jump would go "
     "there: line 5 names 30, which would be the new number of line 5. Choose another first "
     "number or step."},
    {"kept targets that would name lines, in an image",
     ImageBuilder{}.line(1, "83 0E 14 00").line(2, "83 0E 1E 00").line(3, "89").bytes(),
     from(10, 10, true),
     "Not renumbered: 2 targets that name no line would then name one, and the jump would go "
     "there: line 1 names 20, which would be the new number of line 2, line 2 names 30, which "
     "would be the new number of line 3. Choose another first number or step."},
    {"a truncated image", truncated_image(), {}, "This Korvo binary file is truncated!"},
    {"an image with a bad checksum",
     with_byte(ImageBuilder{}.line(10, "89").bytes(), 3, 0),
     {},
     "This Korvo binary file has a bad CRC!"},
};

TEST(Renumber, Refusals) {
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.name);
    const RenumberResult result = renumber(c.file, c.options);
    EXPECT_EQ(result.status, kNotRenumbered);
    EXPECT_EQ(result.message, c.message);
    // A refusal must leave neither bytes nor a map behind, so a caller cannot mistake a partial
    // result for a finished one.
    EXPECT_EQ(result.output.size(), 0u);
    EXPECT_EQ(result.lines.size(), 0u);
  }
  std::string too_long;
  // A stored record takes at least 5 bytes here, 4 around the body and one for the keyword, so
  // 1999 lines need 9995 bytes or more, past the 8192 of an image.
  for (int line = 1; line < 2000; ++line) too_long += std::to_string(line) + " print\n";
  EXPECT_EQ(renumber(bytes_of(too_long)).message, "Program is too long!");
  // Calls `renumber_image` directly, because `renumber` would take this text for a listing and
  // accept it.
  EXPECT_EQ(renumber_image(bytes_of("10 print\n")).message, "This is not a Korvo binary file!");
}

// --- Images ----------------------------------------------------------------------------------

struct ImageCase {
  const char* name;
  Bytes image;
  RenumberOptions options;
  // The whole expected file, so the header, the checksum, the fill and anything around the image
  // are compared as well.
  Bytes renumbered;
};

// Moves the image to offset 512. Every offset inside it shifts by that much, and the bytes ahead
// must come back unchanged.
Bytes with_ssc_header(const Bytes& image) {
  Bytes file(512, 0xAA);
  file.insert(file.end(), image.begin(), image.end());
  return file;
}

// Adds bytes past the image's end, which renumbering must carry over without reading them as
// records.
Bytes with_tail(Bytes image) {
  image.insert(image.end(), {'t', 'a', 'i', 'l'});
  return image;
}

const ImageCase kImageCases[] = {
    {"lines and targets",
     ImageBuilder{}.line(5, "89").line(7, "83 20 0E 05 00").bytes(),
     {},
     ImageBuilder{}.line(10, "89").line(20, "83 20 0E 0A 00").bytes()},
    {"autorun kept", ImageBuilder{}.line(1, "83 0E 01 00").autorun().bytes(), from(300, 1),
     ImageBuilder{}.line(300, "83 0E 2C 01").autorun().bytes()},
    {"an ssc header kept",
     with_ssc_header(ImageBuilder{}.line(1, "83 0E 01 00").bytes()),
     {},
     with_ssc_header(ImageBuilder{}.line(10, "83 0E 0A 00").bytes())},
    {"the bytes behind the image kept",
     with_tail(ImageBuilder{}.line(1, "83 0E 01 00").bytes()),
     {},
     with_tail(ImageBuilder{}.line(10, "83 0E 0A 00").bytes())},
    {"a number twice, numbers that go down",
     ImageBuilder{}.line(9, "89").line(9, "8D").line(3, "84 0E 09 00").bytes(),
     {},
     ImageBuilder{}.line(10, "89").line(20, "8D").line(30, "84 0E 0A 00").bytes()},
    {"a target to no line, kept", ImageBuilder{}.line(1, "83 0E 07 00").bytes(), from(10, 10, true),
     ImageBuilder{}.line(10, "83 0E 07 00").bytes()},
    // The checksum covers only what the length says: it follows the bytes it covers alone.
    {"a length that covers part of the records",
     ImageBuilder{}.line(1, "83 0E 02 00").line(2, "83 0E 01 00").covering(5).bytes(),
     {},
     ImageBuilder{}.line(10, "83 0E 14 00").line(20, "83 0E 0A 00").covering(5).bytes()},
    {"a length that covers none of them",
     ImageBuilder{}.line(1, "83 0E 02 00").line(2, "83 0E 01 00").covering(0).bytes(),
     {},
     ImageBuilder{}.line(10, "83 0E 14 00").line(20, "83 0E 0A 00").covering(0).bytes()},
};

TEST(RenumberImage, Table) {
  for (const ImageCase& c : kImageCases) {
    SCOPED_TRACE(c.name);
    const RenumberResult result = renumber(c.image, c.options);
    EXPECT_EQ(result.status, kRenumbered) << result.message;
    // Compared as hex so that a failure shows which bytes differ.
    EXPECT_EQ(hex(result.output), hex(c.renumbered));
  }
}

// --- Properties ------------------------------------------------------------------------------

// The image with each record's line number and each number token mapped as `lines` says (a
// token names the first line of its number; one that names none stays), and its checksum made
// to match: what renumbering must give.
Bytes mapped(Bytes image, const std::vector<LineMap>& lines) {
  // `emplace` leaves an existing entry alone, so the first line with a number wins: with 9>10 and
  // 9>20 a target of 9 becomes 10.
  std::map<unsigned, unsigned> first;
  for (const LineMap& line : lines) first.emplace(line.from, line.to);
  // Writes 16 bits, low byte first, as line numbers, number tokens and the checksum are stored.
  const auto put = [&](std::size_t at, unsigned value) {
    image[at] = static_cast<std::uint8_t>(value & 0xFF);
    image[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  const auto get = [&](std::size_t at) {
    return unsigned{image[at]} | unsigned{image[at + 1]} << 8;
  };
  std::size_t line = 0;
  // The records start behind the 7-byte header, and the first byte of each is its full length,
  // which leads to the next: a 5-byte record at 7 is followed by one at 12. A length of 1 is the
  // end marker. The image must start at offset 0, with no header in front.
  for (std::size_t at = 7; image[at] != 0x01; at += image[at], ++line) {
    // Goes by position, not by old number, so lines that share a number still get different ones.
    // `at` throws if the map has fewer entries than the image has records.
    put(at + 1, lines.at(line).to);
    // The body lies between the 3 bytes of length and number and the record's last byte: for a
    // 9-byte record at 7, offsets 10 to 14.
    for (std::size_t k = at + 3; k < at + image[at] - 1; ++k) {
      if (image[k] != 0x0E) continue;
      const auto named = first.find(get(k + 1));
      if (named != first.end()) put(k + 1, named->second);
      // Steps over the token's two value bytes. Otherwise a target of 14, stored as 0E 00, would
      // be read as the start of another token.
      k += 2;
    }
  }
  // Catches a map with more entries than records, which the lookup by position would not notice.
  EXPECT_EQ(line, lines.size());
  unsigned sum = 0;
  // Summed after the rewriting, since the covered bytes have changed. The mask drops the autorun
  // flag, the top bit of the length field, which is not part of the length.
  for (std::size_t i = 7; i < 7 + (get(5) & 0x7FFF); ++i) sum += image[i];
  put(3, sum & 0xFFFF);
  return image;
}

// Renumbers `listing` and checks the properties; false when it was refused.
bool renumbers(const std::string& listing, RenumberOptions options) {
  const RenumberResult once = renumber_listing(bytes_of(listing), options);
  // The encoder decides what to expect: a listing it refuses must be refused here with the same
  // message, less the console's line end.
  const Conversion encoded = Conversion::encode(listing);
  if (encoded.status != 0) {
    EXPECT_EQ(once.status, kNotRenumbered);
    EXPECT_EQ(once.message + "\r\n", encoded.console);
    return false;
  }
  const RenumberResult of_image = renumber_image(encoded.output, options);
  EXPECT_EQ(of_image.status, once.status);
  // The listing's message may tell more: the numbers listed behind a jump's first, which only
  // the listing holds.
  if (once.status == kRenumbered) {
    EXPECT_TRUE(once.message.starts_with(of_image.message)) << once.message;
  } else {
    EXPECT_EQ(of_image.message, once.message);
  }
  // Text and image must give the same map; for a refusal, both are empty.
  EXPECT_EQ(lines_of(of_image), lines_of(once));
  // The encoder took the listing but renumbering refused it, for instance for a missing target or
  // a number past 65535. There is no output to check further.
  if (once.status != kRenumbered) return false;
  EXPECT_EQ(wrong_listing_edits(bytes_of(listing), once.edits, once.output), "");

  // With the same options the lines already carry the numbers they would get. Kept targets hold
  // still too, because one that would come to name a line is refused the first time.
  const RenumberResult twice = renumber_listing(once.output, options);
  EXPECT_EQ(twice.status, kRenumbered) << twice.message;
  EXPECT_TRUE(same(twice.output, once.output)) << "renumbered again: " << text_of(twice.output);
  const Conversion renumbered = Conversion::encode(text_of(once.output));
  EXPECT_EQ(renumbered.status, 0) << renumbered.console;
  // Two separate routes to one image: the renumbered text encoded, and the original image
  // rewritten by `mapped` without the code under test, apart from its map.
  EXPECT_TRUE(same(renumbered.output, mapped(encoded.output, once.lines)));
  EXPECT_TRUE(same(of_image.output, renumbered.output));
  EXPECT_TRUE(same(renumber_image(of_image.output, options).output, of_image.output));
  // The decoder checks the checksum, so this shows that the image is still readable as well as
  // equal.
  EXPECT_EQ(Conversion::decode(of_image.output).status, 0);
  return true;
}

TEST(RenumberProperties, Examples) {
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(examples_dir())) {
    if (entry.path().extension() != ".bas") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string listing = read_file(entry.path());
    // Must be true, not merely consistent: an example that is refused, say for a target to no
    // line, fails the test.
    EXPECT_TRUE(renumbers(listing, {}));
    EXPECT_TRUE(renumbers(listing, from(1, 1)));
    ++examples;
  }
  // Keeps the test from passing on a folder without listings.
  EXPECT_GE(examples, 4);
}

TEST(RenumberProperties, Corpus) {
  if (!have_corpus()) GTEST_SKIP() << "no corpus folder at " << corpus_dir();
  int renumbered = 0;
  for (const fs::path& path : corpus_listings()) {
    SCOPED_TRACE(path.filename().string());
    const std::string listing = read_file(path);
    renumbered += renumbers(listing, from(10, 10, true)) ? 1 : 0;
    // Missing targets are not kept here, so a refusal is a valid outcome and the result is not
    // counted; the checks inside still run.
    renumbers(listing, from(100, 5));
  }
  EXPECT_GT(renumbered, 35);  // the rest are too long for one image
}

TEST(RenumberProperties, GeneratedListings) {
  int renumbered = 0;
  // The options take turns by index. From 65000 by 20, the 27th line gets 65520 and a 28th would
  // get 65540, so longer listings exercise the refusal.
  const RenumberOptions options[] = {from(10, 10, true), from(0, 1, true), from(65000, 20, true),
                                     from(10, 10)};
  for (unsigned i = 0; i < 1500; ++i) {
    const unsigned seed = 20270203 + i;
    const std::string listing = random_listing(seed);
    renumbered += renumbers(listing, options[i % std::size(options)]) ? 1 : 0;
    if (HasFailure()) {
      // Stops at the first bad listing and gives its seed and bytes, enough to run that one again.
      ADD_FAILURE() << "seed " << seed << ": " << hex(listing);
      break;
    }
  }
  // Makes sure that enough listings get past the refusals for the properties to be tested at all.
  EXPECT_GT(renumbered, 500);
}

}  // namespace
