// The program model: a table of small listings and images with what the model must say of them
// (its lines, the line each target names, the jumps to each line, what is not stored), and the
// bounds on it for a listing of any length.
#include "convert/program.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/run.h"

namespace {

std::string text_at(std::string_view file, Range range) {
  return std::string(file.substr(range.begin, range.end - range.begin));
}

// "10 20' 30*: 30>2 30>2 | 30<0,1": each line's number (' where it is not the first with it, *
// where it is not stored), each target's value and the line it names (? for none), and the jumps
// to each line that has some; then what is not stored, by kind and text.
std::string summary(const Program& program, std::string_view file) {
  std::string text;
  for (const ProgramLine& line : program.lines) {
    text += (text.empty() ? "" : " ") + std::to_string(line.stored) + (line.first ? "" : "'") +
            (line.in_program ? "" : "*");
  }
  text += ':';
  for (const ProgramTarget& target : program.targets) {
    text += ' ' + std::to_string(target.value) + '>' +
            (target.names == kNoLine ? "?" : std::to_string(target.names));
  }
  std::string jumps;
  for (const ProgramLine& line : program.lines) {
    if (line.jump_count == 0) continue;
    jumps += ' ' + std::to_string(line.stored) + '<';
    for (std::size_t j = line.first_jump; j < line.first_jump + line.jump_count; ++j) {
      jumps += (j == line.first_jump ? "" : ",") + std::to_string(program.jumps[j]);
    }
  }
  if (!jumps.empty()) text += " |" + jumps;
  for (const Unstored& unstored : program.unstored) {
    text += " [" + std::string(kUnstoredKindNames[static_cast<std::size_t>(unstored.kind)]) + ' ' +
            hex(text_at(file, unstored.range)) + ']';
  }
  return text;
}

struct ModelCase {
  const char* name;
  std::string listing;
  std::string model;
};

const ModelCase kListingCases[] = {
    {"targets and the jumps to a line", "10 goto 30\n20 gosub 30\n30 end\n",
     "10 20 30: 30>2 30>2 | 30<0,1"},
    {"a target names the first line with its number", "10 print\n10 end\n20 goto 10\n",
     "10 10' 20: 10>0 | 10<0"},
    {"a target that names no line", "10 goto 99\n", "10: 99>?"},
    {"a line behind a refusal may be named, and is not stored",
     "10 goto 30\n20 print \x8f\n30 end\n30 print\n", "10 20* 30*: 30>2 | 30<0"},
    {"a line left out is not a line", "10 goto 20\n20\n", "10: 20>? [leftOut 32 30]"},
    {"the numbers listed behind a target", "10 on i goto 20,30\n20 end\n30 end\n",
     "10 20 30: 20>1 | 20<0"},
    {"the text behind a line number's digits", "10\tPRINT X\n",
     "10: [fieldRest 09 50 52 49 4E 54]"},
    {"a line without a number", "print x\n", "0: [noNumber 70 72 69 6E 74]"},
    {"a byte-order mark and a carriage return inside a line",
     "\xEF\xBB\xBF"
     "10 a\rb\r\n",
     "10: [byteOrderMark EF BB BF] [carriageReturns 0D]"},
    {"the lines behind a Ctrl-Z", "10 end\n\x1a\n20 end\n",
     "10: [afterEndMark 1A 0A 32 30 20 65 6E 64 0A]"},
};

TEST(ProgramModel, Listings) {
  for (const ModelCase& c : kListingCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary(read_listing_program(bytes_of(c.listing)), c.listing), c.model);
  }
}

TEST(ProgramModel, PlacesInTheFile) {
  const std::string listing =
      "\xEF\xBB\xBF"
      "10 on i goto 2\r0,30\n20 end\n30 end\n";
  const Program program = read_listing_program(bytes_of(listing));
  ASSERT_EQ(program.targets.size(), 1u);
  const ProgramTarget& target = program.targets[0];
  EXPECT_EQ(text_at(listing, target.digits), "2\r0");  // file offsets, the mark and CR counted
  EXPECT_EQ(text_at(listing, program.lines[0].number), "10");
  EXPECT_EQ(text_at(listing, program.lines[2].text), "30 end");
  ASSERT_EQ(target.listed_count, 1u);
  EXPECT_EQ(text_at(listing, program.listed[target.first_listed].digits), "30");
  EXPECT_EQ(program.listed[target.first_listed].names, 2);
  EXPECT_EQ(program.used, 1 + 3 * 4 + 8 + 2 + 2);  // records and the end marker
}

// Where a target stands: the name its digits are in, a remark, a string, swallowed text.
TEST(ProgramModel, WhereATargetStands) {
  const std::string listing =
      "10 if a then g1=1\n20 rem then 5\n30 print \"then 6\"\n40 gosub 9:print:if t0 then 7\n";
  const Program program = read_listing_program(bytes_of(listing));
  std::vector<std::string> seen;
  for (const ProgramTarget& target : program.targets) {
    seen.push_back(text_at(listing, target.digits) + ' ' +
                   std::string(kStandingNames[static_cast<std::size_t>(target.standing)]) + " '" +
                   text_at(listing, target.name) + "' '" + text_at(listing, target.keyword) +
                   "' '" + text_at(listing, target.swallowed) + '\'');
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"1 code 'g' 'then' ''", "5 remark '' 'then' ''",
                                      "6 string '' 'then' ''", "9 code '' 'gosub' ''",
                                      "0 code 't' 'gosub' ':print:if'", "7 code '' 'then' ''"}));
}

// The strings and remarks of the stored lines, as the reading of each line finds them.
TEST(ProgramModel, StringsAndRemarks) {
  const std::string listing =
      "10 print \"a rem\":goto 20 'note\n20 rem \"x\" then\n30 print \"open\n40 x=1\n";
  const Program program = read_listing_program(bytes_of(listing));
  std::vector<std::string> seen;
  for (const TextRegion& region : program.regions) {
    seen.push_back(std::string(kStandingNames[static_cast<std::size_t>(region.kind)]) + ' ' +
                   std::to_string(program.lines[region.line].stored) + " '" +
                   text_at(listing, region.range) + '\'');
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"string 10 '\"a rem\"'", "remark 10 ''note'",
                                            "remark 20 'rem \"x\" then'", "string 30 '\"open'"}));
}

// A target far from its line: the model covers the whole listing, not a first part of it.
TEST(ProgramModel, FarTarget) {
  const std::string listing = "1 goto 60000\n" + std::string(600000, '\n') + "60000 end\n";
  const Program program = read_listing_program(bytes_of(listing));
  ASSERT_EQ(program.targets.size(), 1u);
  ASSERT_EQ(program.targets[0].names, 1);
  EXPECT_EQ(program.lines[1].text.begin, 13u + 600000u);
}

// However long the listing, the lists stay bounded: the lines behind a refusal by the numbers
// they may have, what is not stored by its limit.
TEST(ProgramModel, Bounded) {
  std::string listing = "10 print \x8f\n";
  for (int i = 0; i < 200000; ++i) listing += std::to_string(i % 1000) + " end\n";
  EXPECT_EQ(read_listing_program(bytes_of(listing)).lines.size(), 1000u);  // 10, then 0 to 999

  std::string left_out;
  for (std::size_t i = 0; i < kMostListed + 10; ++i) left_out += "7 \n";
  const Program program = read_listing_program(bytes_of(left_out));
  EXPECT_EQ(program.unstored.size(), kMostListed);
  EXPECT_EQ(program.unlisted_from, 3 * kMostListed);
}

TEST(ProgramModel, Image) {
  const Bytes image = ImageBuilder()
                          .line(10, "83 0E 1E 00")  // goto 30
                          .line(30, "8D")
                          .line(30, "83 0E 63 00")  // goto 99
                          .bytes();
  const Program program = read_image_program(image);
  EXPECT_EQ(summary(program, text_of(image)), "10 30 30': 30>1 99>? | 30<0");
  EXPECT_EQ(text_at(text_of(image), program.targets[0].number), std::string("\x1E\0", 2));
  EXPECT_FALSE(program.refused);

  Bytes cut = image;
  cut.resize(12);
  const Program short_one = read_image_program(cut);
  EXPECT_TRUE(short_one.refused);
  EXPECT_EQ(short_one.refusal.message, "This Korvo binary file has a bad CRC!");
  EXPECT_EQ(short_one.refusal.range.begin, 3u);  // the checksum field
}

}  // namespace
