// Labelled listings: a table of them with the numbered listings they give, the refusals with
// their rows and columns, the check at the labelled listing's places, labelling with the labels
// it names, and the round trip over the examples, the corpus and generated listings: labelling
// and numbering back gives the listing (blank rows aside), and so the identical image.
#include "convert/labels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/check.h"
#include "convert/convert.h"
#include "convert/renumber.h"
#include "tests/support/files.h"
#include "tests/support/random_listing.h"
#include "tests/support/run.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

std::string numbered(const std::string& labelled, NumberOptions options = {}) {
  const NumberResult result = number_listing(bytes_of(labelled), options);
  return result.status == kNumbered ? text_of(result.output) : "refused: " + result.message;
}

struct NumberCase {
  const char* name;
  std::string labelled;
  std::string numbered;
  NumberOptions options{};
};

const NumberCase kNumberCases[] = {
    {"numbers by the start and the step", "print 1\nprint 2\n", "10 print 1\n20 print 2\n"},
    {"a start and a step given", "print 1\nprint 2\n", "100 print 1\n105 print 2\n", {100, 5}},
    {"a label on its own row names the next statement", "@top:\nprint 1\ngoto @top\n",
     "10 print 1\n20 goto 10\n"},
    {"a label in front of a statement", "print 0\n@top: print 1\ngoto @top\n",
     "10 print 0\n20 print 1\n30 goto 20\n"},
    {"two labels on one line", "@a:\n@b: print\ngoto @a :gosub @B\n",
     "10 print\n20 goto 10 :gosub 10\n"},
    // A number token takes everything up to the next blank, the gosub with it; goto, still the
    // last keyword, takes the digits behind as a line number again.
    {"a label behind the text a number token takes", "@a:\nprint\ngoto @a:gosub @a\n",
     "10 print\n20 goto 10:gosub 10\n"},
    {"names compared without regard to case", "@Loop:\nprint\nGOTO @LOOP\n",
     "10 print\n20 GOTO 10\n"},
    {"a jump forward", "goto @end\nprint\n@end: end\n", "10 goto 30\n20 print\n30 end\n"},
    {"gosub, restore and then", "@a:\ngosub @a\nrestore @a\nif x then @a\n",
     "10 gosub 10\n20 restore 10\n30 if x then 10\n"},
    {"the list behind on goto", "on i goto @a,@b\n@a: print 1\n@b: print 2\n",
     "10 on i goto 20,30\n20 print 1\n30 print 2\n"},
    {"a name that holds a keyword", "@total:\nprint\ngoto @total\n", "10 print\n20 goto 10\n"},
    {"labels in strings and remarks stay as written",
     "@a:\nprint \"goto @a\"\nrem goto @a\ngoto @a\n",
     "10 print \"goto @a\"\n20 rem goto @a\n30 goto 10\n"},
    {"an @ that is not where a line number goes stays", "@a:\nprint @a\nx=@a+1\n",
     "10 print @a\n20 x=@a+1\n"},
    {"an @ without a name stays", "print \"@\"; @ 5\n", "10 print \"@\"; @ 5\n"},
    {"a kept number, and numbering goes on from it", "print 1\n100 print 2\nprint 3\n",
     "10 print 1\n100 print 2\n110 print 3\n"},
    {"a kept number with a label", "@a: 50 print\ngoto @a\n", "50 print\n60 goto 50\n"},
    {"blank rows are skipped", "\nprint 1\n   \n\t\nprint 2\n", "10 print 1\n20 print 2\n"},
    {"indentation goes, the rest stays as written", "  \tprint  1  \n", "10 print  1  \n"},
    {"CR LF line ends kept", "@a:\r\nprint\r\ngoto @a\r\n", "10 print\r\n20 goto 10\r\n"},
    {"a last row without a line end", "print", "10 print"},
    {"a Ctrl-Z and what follows kept", "print\n\x1Anot a line\n", "10 print\n\x1Anot a line\n"},
    {"a kept number alone is left out, as the encoder does", "print 1\n15\nprint 2\n",
     "10 print 1\n15\n20 print 2\n"},
    {"a kept number with a tab behind is stored, and numbering goes on from it",
     "print 1\n15 \t\nprint 2\n", "10 print 1\n15 \t\n25 print 2\n"},
    {"a kept number with letters and no blank is left out", "print 1\n15abc\nprint 2\n",
     "10 print 1\n15abc\n20 print 2\n"},
    {"a label number, not the placeholder, goes in", "goto @far\n@far: 1000 end\n",
     "10 goto 1000\n1000 end\n"},
};

TEST(NumberListing, Table) {
  for (const NumberCase& c : kNumberCases) {
    EXPECT_EQ(numbered(c.labelled, c.options), c.numbered) << c.name;
  }
}

TEST(NumberListing, LinesAndLabels) {
  const NumberResult result =
      number_listing(bytes_of("@Start:\nprint\n\n@end: end\ngoto @start\n"));
  ASSERT_EQ(result.status, kNumbered) << result.message;
  std::string lines;
  for (const NumberedRow& row : result.lines)
    lines += std::to_string(row.row) + ':' + std::to_string(row.number) + ' ';
  EXPECT_EQ(lines, "2:10 4:20 5:30 ");
  ASSERT_EQ(result.labels.size(), 2U);
  EXPECT_EQ(result.labels[0].name, "Start");
  EXPECT_EQ(result.labels[0].number, 10);
  EXPECT_EQ(result.labels[0].uses, 1U);
  EXPECT_EQ(result.labels[1].number, 20);
  ASSERT_EQ(result.uses.size(), 1U);
  EXPECT_EQ(result.uses[0].range.begin, 30U);  // the @ of "@start" in the last row
  EXPECT_EQ(result.uses[0].range.end, 36U);
}

struct Refusal {
  const char* name;
  std::string labelled;
  LabelErrorKind kind;
  std::size_t row;
  std::size_t column;
  NumberOptions options{};
  const char* says = "";  // words the message holds
};

const Refusal kRefusals[] = {
    {"a label used and not defined", "print\ngoto @nowhere\n", LabelErrorKind::kUndefined, 2, 6},
    {"a label defined twice", "@a:\nprint\n  @A: print\ngoto @a\n", LabelErrorKind::kTwice, 3, 3},
    {"a label that names no line", "print\n@last:\n\n", LabelErrorKind::kNamesNoLine, 2, 1},
    {"a number past 65535", "65530 print\nprint\n", LabelErrorKind::kPastLimit, 2, 1},
    {"a kept number past 65535", "print\n70000 print\n", LabelErrorKind::kPastLimit, 2, 1},
    {"a kept number not above the line before", "print\nprint\n20 print\n",
     LabelErrorKind::kOutOfOrder, 3, 1},
    {"a step of 0", "print\n", LabelErrorKind::kZeroStep, 1, 1, {10, 0}},
    // In the list behind "5@u" only while "@u" stands for a number too: written back as it
    // is, it ends the list before "@a".
    {"a label read as a number only beside another",
     "@a:\nprint\ngoto 5@u,@a\n",
     LabelErrorKind::kUndefined,
     3,
     10,
     {},
     "only while the labels around it are numbers"},
};

TEST(NumberListing, Refusals) {
  for (const Refusal& c : kRefusals) {
    const NumberResult result = number_listing(bytes_of(c.labelled), c.options);
    EXPECT_EQ(result.status, kNotNumbered) << c.name;
    EXPECT_TRUE(result.output.empty()) << c.name;
    ASSERT_FALSE(result.errors.empty()) << c.name;
    const LabelError& error = result.errors.front();
    EXPECT_EQ(error.kind, c.kind) << c.name << ": " << error.message;
    EXPECT_EQ(error.row, c.row) << c.name;
    EXPECT_EQ(error.column, c.column) << c.name;
    EXPECT_NE(error.message.find(c.says), std::string::npos) << c.name << ": " << error.message;
    EXPECT_EQ(result.message, "Row " + std::to_string(c.row) + ", column " +
                                  std::to_string(c.column) + ": " + error.message);
  }
}

TEST(NumberListing, ManyErrorsInLinearTime) {
  // 60,000 rows that define one label again and again, then uses of labels no row defines:
  // the errors stop at the bound, each with its place, and no place is searched for twice.
  std::string labelled = "@a: print\n";
  for (int i = 0; i < 60000; ++i) labelled += "@a: print\n";
  for (int i = 0; i < 2000; ++i) labelled += "goto @nowhere\n";
  const NumberResult result = number_listing(bytes_of(labelled), {0, 1});
  ASSERT_EQ(result.errors.size(), kMostListed);
  EXPECT_EQ(result.errors.front().row, 2U);
  EXPECT_EQ(result.errors.back().row, kMostListed + 1);
  EXPECT_NE(result.errors.front().message.find("the first, at row 1, column 1"), std::string::npos);
}

TEST(NumberListing, UndefinedOnlyWhereALineNumberGoes) {
  // In a string, a remark or a PRINT, an unknown name is just text.
  EXPECT_EQ(numbered("print \"@x\"\nrem @x\nprint @x\n"),
            "10 print \"@x\"\n20 rem @x\n30 print @x\n");
  const NumberResult result = number_listing(bytes_of("goto @x\ngosub @y\n"));
  ASSERT_EQ(result.errors.size(), 2U);
  EXPECT_EQ(result.errors[1].row, 2U);
  EXPECT_NE(result.errors[0].message.find("\"@x\""), std::string::npos) << result.errors[0].message;
}

TEST(CheckLabelled, ErrorsThenDiagnosticsAtTheLabelledPlaces) {
  // Row 2's goto names line 99, which no line has; row 3 uses a label no row defines.
  const std::string labelled = "@a:\n  goto 99\ngosub @b\n";
  const LabelledCheck checked = check_labelled(bytes_of(labelled));
  const auto& diagnostics = checked.check.diagnostics;
  ASSERT_GE(diagnostics.size(), 2U);
  EXPECT_EQ(diagnostics[0].kind, DiagnosticKind::kLabel);
  EXPECT_EQ(labelled.substr(diagnostics[0].begin, diagnostics[0].end - diagnostics[0].begin), "@b");
  bool missing = false;
  for (const Diagnostic& d : diagnostics) {
    if (d.kind != DiagnosticKind::kMissingTarget) continue;
    missing = true;
    EXPECT_EQ(labelled.substr(d.begin, d.end - d.begin), "99");
  }
  EXPECT_TRUE(missing);
  // The model's targets stand where the labelled listing has them.
  ASSERT_FALSE(checked.program.targets.empty());
  const Range digits = checked.program.targets.front().number;
  EXPECT_EQ(labelled.substr(digits.begin, digits.end - digits.begin), "99");
}

TEST(CheckLabelled, AUsedLabelIsATargetOfItsLine) {
  const std::string labelled = "@top:\nprint\ngoto @top\n";
  const LabelledCheck checked = check_labelled(bytes_of(labelled));
  EXPECT_TRUE(checked.check.diagnostics.empty());
  ASSERT_EQ(checked.program.targets.size(), 1U);
  const ProgramTarget& target = checked.program.targets[0];
  EXPECT_EQ(labelled.substr(target.number.begin, target.number.end - target.number.begin), "@top");
  EXPECT_EQ(target.names, 0);
}

TEST(InspectLabelled, SpansAtTheLabelledPlaces) {
  const std::string labelled = "@top:\n  print \"hi\"\ngoto @top\n";
  const ListingInspection inspection = inspect_labelled(bytes_of(labelled));
  ASSERT_EQ(inspection.lines.size(), 2U);
  EXPECT_EQ(inspection.lines[0].number, 10);
  EXPECT_EQ(inspection.lines[1].number, 20);
  std::vector<std::string> spans;
  for (const ListingSpan& span : inspection.spans) {
    spans.push_back(std::string(kListingSpanKindNames[static_cast<std::size_t>(span.kind)]) + ' ' +
                    labelled.substr(span.begin, span.end - span.begin));
  }
  // The numbers are not in the labelled listing; the label stands where the number token does.
  EXPECT_EQ(spans,
            (std::vector<std::string>{"keyword print", "character  ", "character \"", "character h",
                                      "character i", "character \"", "lineFeed \n", "keyword goto",
                                      "character  ", "number @top", "lineFeed \n"}));
  ASSERT_EQ(inspection.regions.size(), 1U);
  EXPECT_EQ(labelled.substr(inspection.regions[0].range.begin, 4), "\"hi\"");
}

// The limit is the labelled listing's offset, as a caller that has only the labelled listing
// gives it: the lines that begin at or beyond it are left out, whatever the numbers add.
TEST(InspectLabelled, LimitInTheLabelledListing) {
  const std::string labelled = "@a:\nPRINT 1\nPRINT 2\n\nGOTO @a\n";
  const std::size_t second = labelled.find("PRINT 2");
  const std::size_t third = labelled.find("GOTO");
  const auto numbers = [&](std::size_t limit) {
    std::vector<int> found;
    for (const InspectedLine& line : inspect_labelled(bytes_of(labelled), limit).lines)
      found.push_back(line.number);
    return found;
  };
  EXPECT_EQ(numbers(second), (std::vector<int>{10}));
  EXPECT_EQ(numbers(second + 1), (std::vector<int>{10, 20}));
  // A limit in the blank row and one at the end of the listing.
  EXPECT_EQ(numbers(third - 1), (std::vector<int>{10, 20}));
  EXPECT_EQ(numbers(third), (std::vector<int>{10, 20}));
  EXPECT_EQ(numbers(labelled.size()), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(inspect_labelled(bytes_of(labelled), second).inspected_end, second);
}

std::string labelled(const std::string& listing, NumberOptions options = {}) {
  const LabelResult result = label_file(bytes_of(listing), FileKind::kListing, options);
  return result.status == kLabelled ? text_of(result.output) : "refused: " + result.message;
}

struct LabelCase {
  const char* name;
  std::string listing;
  std::string labelled;
  NumberOptions options{};
};

const LabelCase kLabelCases[] = {
    {"numbers that numbering gives go", "10 print\n20 print\n", "print\nprint\n"},
    {"a jump's line gets a label from its number", "10 print\n20 goto 10\n",
     "@line10:\nprint\ngoto @line10\n"},
    {"or from the remark it begins with", "10 rem draw the curve now\n20 gosub 10\n",
     "@draw_the_curve:\nrem draw the curve now\ngosub @draw_the_curve\n"},
    {"a remark name used once", "10 rem loop\n20 rem loop\n30 goto 10 :goto 20\n",
     "@loop:\nrem loop\n@line20:\nrem loop\ngoto @loop :goto @line20\n"},
    {"a number that numbering would not give back stays", "10 print\n25 print\n30 goto 25\n",
     "print\n@line25:\n25 print\n30 goto @line25\n"},
    {"the start and step given", "100 print\n105 print\n", "print\nprint\n", {100, 5}},
    {"targets that name no line stay numbers", "10 goto 99\n", "goto 99\n"},
    {"targets in strings and remarks stay", "10 print \"goto 10\" :rem goto 10\n",
     "print \"goto 10\" :rem goto 10\n"},
    {"the list behind on goto", "10 on i goto 20,30\n20 end\n30 end\n",
     "on i goto @line20,@line30\n@line20:\nend\n@line30:\nend\n"},
    {"CR LF kept", "10 print\r\n20 goto 10\r\n", "@line10:\r\nprint\r\ngoto @line10\r\n"},
    {"two blanks behind a number keep it", "10  print\n", "10  print\n"},
    {"a line that begins with a blank keeps its number", " 10 print\n", " 10 print\n"},
    {"a number written with a zero in front stays", "010 print\n", "010 print\n"},
    {"a text that begins with a digit keeps its number", "10 5\n", "10 5\n"},
};

TEST(LabelFile, Table) {
  for (const LabelCase& c : kLabelCases) {
    EXPECT_EQ(labelled(c.listing, c.options), c.labelled) << c.name;
  }
}

TEST(LabelFile, AnImageAsTheDecoderWritesIt) {
  const Conversion image = Conversion::encode("10 rem top\n20 print\n30 goto 10\n");
  const LabelResult result = label_file(image.output, FileKind::kImage);
  ASSERT_EQ(result.status, kLabelled) << result.message;
  EXPECT_EQ(text_of(result.output), "@top:\nrem top\nprint\ngoto @top\n");
  EXPECT_EQ(result.from_remarks, 1U);
}

TEST(LabelFile, Refusals) {
  EXPECT_EQ(labelled("20 print\n10 print\n").substr(0, 9), "refused: ");
  EXPECT_NE(labelled("10 print\n10 print\n").find("Renumber the program first"), std::string::npos);
  EXPECT_NE(labelled("print x\n").find("has no line number"), std::string::npos);
  // A row with no blank is all number field, and left out; numbering would store it.
  EXPECT_NE(labelled("10 end\nprint\n").find("its row 2 would not number back"), std::string::npos);
  EXPECT_NE(labelled("70000 print\n").find("past 65535"), std::string::npos);
  // A byte-order mark on a later row: numbering would take the row as a statement.
  EXPECT_EQ(labelled("10 print\n\xEF\xBB\xBF"
                     "20 \n30 print\n"),
            "refused: This program cannot be written with labels: its row 2 would not number back "
            "as it is. Give that row a plain number and one blank in front of its text, or "
            "renumber the program first.");
  EXPECT_NE(labelled("10 print\n", {10, 0}).find("step is 0"), std::string::npos);
}

int images_labelled = 0;

// Labels `listing` and numbers it back: the image is the listing's. False where the listing does
// not convert or cannot be labelled.
bool round_trips(const std::string& listing, NumberOptions options) {
  const Conversion encoded = Conversion::encode(listing);
  if (encoded.status != 0) return false;
  const LabelResult labels = label_file(bytes_of(listing), FileKind::kListing, options);
  if (labels.status != kLabelled) return false;
  const NumberResult back = number_listing(labels.output, options);
  EXPECT_EQ(back.status, kNumbered) << back.message;
  const Conversion again = Conversion::encode(text_of(back.output));
  EXPECT_TRUE(same(again.output, encoded.output)) << text_of(labels.output);

  // And from the image: where the decoder's listing can be labelled, it numbers back to the image.
  const LabelResult of_image = label_file(encoded.output, FileKind::kImage, options);
  if (of_image.status == kLabelled) {
    const NumberResult image_back = number_listing(of_image.output, options);
    EXPECT_EQ(image_back.status, kNumbered) << image_back.message;
    EXPECT_TRUE(same(Conversion::encode(text_of(image_back.output)).output, encoded.output));
    ++images_labelled;
  }
  return true;
}

TEST(LabelRoundTrip, Examples) {
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(examples_dir())) {
    if (entry.path().extension() != ".bas") continue;
    SCOPED_TRACE(entry.path().filename().string());
    images_labelled = 0;
    EXPECT_TRUE(round_trips(read_file(entry.path()), {}));
    EXPECT_EQ(images_labelled, 1);
    ++examples;
  }
  EXPECT_GE(examples, 4);
}

TEST(LabelRoundTrip, Corpus) {
  if (!have_corpus()) GTEST_SKIP() << "no corpus folder at " << corpus_dir();
  int labelled_programs = 0;
  for (const fs::path& path : corpus_listings()) {
    SCOPED_TRACE(path.filename().string());
    labelled_programs += round_trips(read_file(path), {}) ? 1 : 0;
  }
  EXPECT_GT(labelled_programs, 30);
}

TEST(LabelRoundTrip, GeneratedListings) {
  int labelled_programs = 0;
  const NumberOptions options[] = {{10, 10}, {1, 1}, {100, 5}};
  for (unsigned i = 0; i < 1500; ++i) {
    const unsigned seed = 20270102 + i;
    const NumberOptions& given = options[i % std::size(options)];
    const std::string listing = random_listing(seed);
    labelled_programs += round_trips(listing, given) ? 1 : 0;
    // Renumbered first, its lines are in order, and most can be labelled.
    const RenumberResult renumbered =
        renumber_listing(bytes_of(listing), {given.start, given.step, true});
    if (renumbered.status == kRenumbered) {
      labelled_programs += round_trips(text_of(renumbered.output), given) ? 1 : 0;
    }
    if (HasFailure()) {
      ADD_FAILURE() << "seed " << seed;
      break;
    }
  }
  EXPECT_GT(labelled_programs, 500);
}

}  // namespace
