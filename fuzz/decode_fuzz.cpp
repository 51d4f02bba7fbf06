// decode_fuzz: any bytes as an image file, decoded in memory as the driver decodes a file.
//
// Besides the sanitizers, each run checks that the listing stays within a fixed multiple of
// the input and within the longest listing an image gives, and that the outcome is the one a
// plain walk over the same bytes predicts: success only where the walk reaches an end marker
// inside the image's 8192 bytes. The walk also finds the last byte that the decoder reads,
// never one behind the image: a read that fails there or before is a read error, one that
// fails past it changes nothing. The check refuses where the decoder does, with its message,
// and an image that decodes is renumbered to one that decodes, which renumbering again leaves
// as it is.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "convert/check.h"
#include "convert/convert.h"
#include "convert/renumber.h"
#include "image/keywords.h"
#include "tests/support/run.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "decode_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// "65535" and the two blanks after it, for every record begun.
constexpr std::size_t kLinePrefix = 7;

enum class Outcome { kNotKorvo, kOtherVersion, kBadChecksum, kTruncated, kDecoded };

struct Walk {
  Outcome outcome = Outcome::kNotKorvo;
  std::size_t records = 0;  // records begun
  /// The offset of the last byte read, or the file's size where the decoder read to its end.
  std::size_t last_read = 0;
};

// What decoding these bytes must give, worked out without the decoder: the header fields read
// in order (a file that ends inside them, behind the magic, is cut short), the checksum over
// `length` bytes (each one past the end of the file or of the image counting as -1), then the
// records up to the end marker. The bytes are asked for in the decoder's order; one past the
// end of the file stands for its reading of the end, after which it asks for nothing more. A
// byte behind the image, 8192 bytes from the magic, is not read at all.
Walk walk(std::span<const std::uint8_t> file) {
  std::size_t at = file.size() % 8192 == 512 ? 512 : 0;
  const std::size_t image_end = at + 8192;
  Walk w;
  auto byte = [&](std::size_t i) {
    if (i >= image_end) return -1;
    w.last_read = std::max(w.last_read, std::min(i, file.size()));
    return i < file.size() ? int{file[i]} : -1;
  };
  // The header is read whole, or to the end of the file, before any field is looked at.
  byte(at + 6);
  const int m0 = byte(at), m1 = byte(at + 1), version = byte(at + 2);
  if (m0 != 'B' || m1 != 'F') return w;
  // Behind a good magic, a file that ends inside the header is cut short.
  const std::size_t header_held = file.size() - at;
  if (header_held < 3) {
    w.outcome = Outcome::kTruncated;
    return w;
  }
  if (version != '0') {
    w.outcome = Outcome::kOtherVersion;
    return w;
  }
  if (header_held < 7) {
    w.outcome = Outcome::kTruncated;
    return w;
  }
  auto u16 = [&](std::size_t i) {
    return byte(i + 1) < 0 ? 0u : static_cast<unsigned>(file[i] | (file[i + 1] << 8));
  };
  const unsigned checksum = u16(at + 3);
  const unsigned length = u16(at + 5) & 0x7FFF;
  at = std::min(at + 7, file.size());
  int sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum += byte(at + i);
  if ((static_cast<unsigned>(sum) & 0xFFFF) != checksum) {
    w.outcome = Outcome::kBadChecksum;
    return w;
  }
  w.outcome = Outcome::kTruncated;
  for (;;) {
    const int first = byte(at);
    if (first < 0) return w;
    if (first == 0x01) {
      w.outcome = Outcome::kDecoded;
      return w;
    }
    ++w.records;
    // The line number after the length byte, its two bytes read in turn.
    if (byte(at + 1) < 0 || byte(at + 2) < 0) return w;
    at += 3;
    for (;;) {
      const int b = byte(at++);
      if (b < 0) return w;
      if (b == 0x0D) break;
      if (b == 0x0E) {  // a number token
        if (byte(at) < 0 || byte(at + 1) < 0) return w;
        at += 2;
      }
    }
  }
}

bool starts_with(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const Conversion run = Conversion::decode(file);
  const Walk expected = walk(file);

  const std::size_t bound =
      std::min(size * kLongestKeyword + expected.records * kLinePrefix, kLongestListing);
  if (run.output.size() > bound) {
    finding("listing longer than the input allows",
            std::to_string(run.output.size()) + " > " + std::to_string(bound));
  }

  bool as_expected = false;
  switch (expected.outcome) {
    case Outcome::kNotKorvo:
      as_expected = run.console == "This is not a Korvo binary file!\r\n";
      break;
    case Outcome::kOtherVersion:
      as_expected = starts_with(run.console, "This Korvo binary file is version ");
      break;
    case Outcome::kBadChecksum:
      as_expected = run.console == "This Korvo binary file has a bad CRC!\r\n";
      break;
    case Outcome::kTruncated:
      as_expected = run.console == "This Korvo binary file is truncated!\r\n";
      break;
    case Outcome::kDecoded:
      as_expected = run.console == "Decodeing sucessful!\r\n";
      break;
  }
  if (!as_expected) {
    finding("unexpected report", "outcome " + std::to_string(static_cast<int>(expected.outcome)) +
                                     ", console: " + run.console);
  }
  const int status = expected.outcome == Outcome::kDecoded ? 0 : 1;
  if (run.status != status) finding("wrong status", std::to_string(run.status));
  // A refused image writes nothing; only records that were reached write lines.
  if (expected.outcome < Outcome::kTruncated && !run.output.empty()) {
    finding("a refused image wrote a listing", std::to_string(run.output.size()));
  }
  // Only a listing that holds something is kept.
  if (run.keep_output != (status == 0 || !run.output.empty())) {
    finding("output kept or dropped wrongly", run.console);
  }
  std::string refusal;
  for (const Diagnostic& d : check_image(file).diagnostics) {
    if (d.begin > d.end || d.end > size) finding("a diagnostic outside the file", d.message);
    if (d.kind != DiagnosticKind::kRefused) continue;
    for (const char c : d.message) refusal += c == '\n' ? std::string("\r\n") : std::string(1, c);
    refusal += "\r\n";
  }
  if (refusal != (status == 0 ? "" : run.console)) {
    finding("the check refuses other than the decoder", refusal + " / " + run.console);
  }
  const RenumberOptions options{static_cast<std::uint16_t>(size % 100),
                                static_cast<std::uint16_t>(1 + size % 13), true};
  const RenumberResult renumbered = renumber_image(file, options);
  // A target kept as it was that would come to name a line is refused, an image that decodes
  // though it is.
  const bool kept_target_refused =
      status == 0 && renumbered.status == kNotRenumbered &&
      renumbered.message.find("would then name one") != std::string::npos;
  if ((renumbered.status == kRenumbered) != (status == 0) && !kept_target_refused) {
    finding("renumbering refuses other than the decoder", renumbered.message);
  }
  if (status == 0 && !kept_target_refused) {
    if (renumbered.output.size() != size || Conversion::decode(renumbered.output).status != 0) {
      finding("the renumbered image does not decode", renumbered.message);
    }
    if (renumber_image(renumbered.output, options).output != renumbered.output) {
      finding("renumbering again changed the image", renumbered.message);
    }
  }

  // Read in small pieces, the image gives the same.
  const Conversion pieces = Conversion::decode(file, Conversion::kNoLimit, {1 + size % 29});
  if (pieces.console != run.console || pieces.output != run.output) {
    finding("reading in pieces changed the outcome", pieces.console);
  }
  // A read that fails at the last byte the decoder reads, or before, gives the read error and
  // nothing to keep; one that fails past it, the same as reading on. Tried in the middle of
  // the file, at that last byte and at the one after it.
  const std::size_t fail_at[] = {size / 2, expected.last_read, expected.last_read + 1};
  for (const std::size_t at : fail_at) {
    const Conversion cut = Conversion::decode(file, Conversion::kNoLimit, {1 + size % 7, at});
    const auto report = [&](const char* what) {
      finding(what, "failing at byte " + std::to_string(at) + ", last read " +
                        std::to_string(expected.last_read) + ", console: " + cut.console);
    };
    if (at <= expected.last_read) {
      if (cut.console != "Error reading input file\r\n" || cut.status != 1 || cut.keep_output) {
        report("a failed read was not reported as such");
      }
    } else if (cut.console != run.console || cut.status != run.status ||
               cut.keep_output != run.keep_output || cut.output != run.output) {
      report("a read that failed past the last byte read changed the outcome");
    }
  }
  return 0;
}
