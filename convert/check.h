// The checks of a program: the line targets that name no line, the lines stored twice or out of
// order, and what the encoder changes without a word. They are read from the program model
// (program.h), which the walk of the file's kind finds once. Offsets count bytes from the start
// of the file given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/breakdown.h"

enum class DiagnosticKind : std::uint8_t {
  kMissingTarget,   // a number token (a line-number argument) that names no line
  kDuplicateLine,   // a line number that an earlier line already has
  kOutOfOrder,      // a line number lower than the one before it
  kDroppedText,     // characters behind a number token's digits, taken by it and not stored
  kWrappedNumber,   // a line number or number token stored as other than the one written
  kCarriageReturn,  // a carriage return inside a line, dropped
  kLeftOut,         // a line with something on it but no text, not stored
  kRefused,         // the encoder's refusal, or the decoder's outcome when not a success
  kNoLineNumber,    // a line whose text starts with no digits: stored as line 0
  kLeadingBlank,    // a line that starts with a blank: its number is stored again as text
  kAfterEndMark,    // the lines behind a Ctrl-Z, which ends the listing: not stored
  kKeywordInName,   // a keyword with a letter directly before and after it: read as the keyword
  kLabel,           // a labelled listing's label or number that numbering refuses
  kMore,            // the diagnostics stop here: more follow that are not listed
};

enum class Severity : std::uint8_t { kError, kWarning, kInformation };

/// How much each kind matters: an error where the program cannot be made or a jump fails on
/// the machine, a warning where the program is stored other than it reads, in the order of
/// DiagnosticKind.
inline constexpr std::array<Severity, 14> kSeverityOf{
    Severity::kError,   Severity::kWarning,    Severity::kWarning, Severity::kWarning,
    Severity::kWarning, Severity::kWarning,    Severity::kWarning, Severity::kError,
    Severity::kWarning, Severity::kWarning,    Severity::kWarning, Severity::kInformation,
    Severity::kError,   Severity::kInformation};
static_assert(kSeverityOf.size() == static_cast<std::size_t>(DiagnosticKind::kMore) + 1);

struct Diagnostic {
  DiagnosticKind kind = DiagnosticKind::kRefused;
  Severity severity = Severity::kError;
  std::int32_t line = -1;  // the program line number as stored; -1 for none (an image's header)
  std::size_t begin = 0;   // the bytes it is about, [begin, end)
  std::size_t end = 0;
  std::string message;       // in plain words; a refusal's as the command line prints it
  std::int32_t target = -1;  // the number token's value, for one about a token; else -1
};

struct CheckResult {
  FileKind kind = FileKind::kListing;
  std::vector<Diagnostic> diagnostics;  // in file order; none for a clean program
};

/// The most diagnostics a check gives, a last kMore one besides: a listing may be of any length,
/// but the list stays bounded.
inline constexpr std::size_t kMaxDiagnostics = 10000;

struct Program;

/// Checks `program`, the model of `file`, whose bytes the messages quote.
CheckResult check_program(const Program& program, std::span<const std::uint8_t> file);
/// Checks `file` as detect_kind() takes it: a listing or an image.
CheckResult check(std::span<const std::uint8_t> file);
/// Checks a listing as the encoder reads it: its lines up to the one refused, if any. The lines
/// that targets may name are every line with text, those behind a refusal included.
CheckResult check_listing(std::span<const std::uint8_t> listing);
/// Checks an image as the decoder walks it: its records up to the end marker or the cut.
CheckResult check_image(std::span<const std::uint8_t> image);

// Each kind's name for a front end, in the order of its enum.
inline constexpr auto kDiagnosticKindNames = std::to_array<std::string_view>(
    {"missing-target", "duplicate-line", "out-of-order", "dropped-text", "wrapped-number",
     "carriage-return", "left-out", "refused", "no-line-number", "leading-blank", "after-end-mark",
     "keyword-in-name", "label", "more"});
static_assert(kDiagnosticKindNames.size() == static_cast<std::size_t>(DiagnosticKind::kMore) + 1);

inline constexpr auto kSeverityNames =
    std::to_array<std::string_view>({"error", "warning", "information"});
static_assert(kSeverityNames.size() == static_cast<std::size_t>(Severity::kInformation) + 1);

inline constexpr auto kFileKindNames = std::to_array<std::string_view>({"image", "listing"});
static_assert(kFileKindNames.size() == static_cast<std::size_t>(FileKind::kListing) + 1);
