// The encoder's walk over a listing: its lines read, split and tokenized, lines without text
// left out, the first refusal in the order the lines come, the program limit and the bytes
// used, each told to a listener. The command line's listener builds the image; the
// breakdown's records what the page shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "convert/tokenizer.h"
#include "image/format.h"
#include "platform/console.h"
#include "platform/stream.h"

/// A line as the walk leaves it.
struct WalkedLine {
  std::uint16_t number = 0;
  LineOutcome outcome = LineOutcome::kStored;
  const Body& body;
  std::size_t records = 0;       // the bytes of the records stored, this line's included
  std::int64_t number_read = 0;  // the line number as read, of which `number` is the low 16 bits
  bool blank = false;            // the line holds nothing but white space
};

/// What the command line prints for a line that the walk refused: the line's number for a line
/// too long or a character that cannot be stored; for a program too long, no number.
FixedLine refusal_text(LineOutcome outcome, std::uint16_t number);

/// Walks the listing that `text` reads (the text as the DOS text reader gives it). The
/// listener has, besides what the tokenizer tells it (convert/tokenizer.h):
///   line_begins(at): a line begins at `at` in the text read;
///   line_ends(const WalkedLine&) -> bool: it has ended; false stops the walk.
/// A listener that does not read every line stops at the first refusal. False when a read of
/// the text failed; nothing read after it is told.
template <class Listener>
bool walk_listing(InputStream& text, Listener& listener) {
  std::size_t at = 0;       // where the next line begins in the text read
  std::size_t records = 0;  // the bytes of the records stored
  bool refused = false;
  for (;;) {
    std::span<const std::uint8_t> piece = text.take_line();
    if (piece.empty()) break;
    listener.line_begins(at);
    // Each line comes whole where it lies in the read buffer, and otherwise in pieces; either
    // way no more of it is held than the input's buffer, however long it is.
    LineTokenizer<Listener> line(listener, at);
    for (;;) {
      const bool last = piece.back() == '\n';
      line.add({reinterpret_cast<const char*>(piece.data()), piece.size() - (last ? 1 : 0)}, last);
      at += piece.size();
      if (last) {
        line.end();
        listener.span(ListingSpanKind::kLineFeed, at - 1, at, 0);
        break;
      }
      if (line.settled()) break;
      piece = text.take_line();
      if (piece.empty()) {
        if (text.read_failed()) return false;
        line.end();  // the last line, with no line feed
        break;
      }
    }

    LineOutcome outcome = line.outcome();
    const std::size_t body_size = line.body().size;
    if (outcome == LineOutcome::kStored && records + body_size > kProgramLimit) {
      outcome = LineOutcome::kProgramFull;
    }
    if (refused) {
      outcome = LineOutcome::kNotRead;
    } else if (outcome == LineOutcome::kStored) {
      records += body_size + kRecordOverhead;
    } else if (outcome != LineOutcome::kLeftOut) {
      refused = true;
    }
    if (!listener.line_ends(WalkedLine{line.number(), outcome, line.body(), records,
                                       line.number_read(), line.blank()})) {
      return true;
    }
    if (refused && !Listener::kReadsEveryLine) return true;
  }
  return !text.read_failed();
}
