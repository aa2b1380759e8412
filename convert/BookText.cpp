#include "BookText.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "ByteScan.h"
#include "Exceptions.h"

namespace folian {
namespace {

constexpr std::size_t kPieceSize = 256 * 1024;

bool IsLineEnd(char c) noexcept { return c == '\r' || c == '\n'; }

}  // namespace

BookText::BookText(ByteReader& reader, std::uint64_t splitFrom, std::string bookName)
    : reader_(reader), bookName_(std::move(bookName)), piece_(std::make_unique_for_overwrite<char[]>(kPieceSize)) {
  std::vector<std::unique_ptr<ByteReader>> parts = reader_.Parts(2, splitFrom);
  const Tally tally = parts.empty() ? CountPart(reader_, piece_.get()) : CountParts(parts);
  // Every CR becomes CR LF, an LF right after a CR adds nothing, any other LF becomes
  // CR LF, and a last line without an end gets one.
  const scan::LineEnds& ends = tally.ends;
  length_ = tally.bytes + ends.crs + ends.lfs - 2 * ends.pairs + (IsLineEnd(static_cast<char>(tally.last)) ? 0 : 2);
  endsAtZero_ = tally.ended;
  reader_.Rewind();
}

BookText::Tally BookText::CountPart(ByteReader& reader, char* piece) {
  if (std::optional<Tally> counted = reader.CountText()) return *counted;
  Tally tally;
  unsigned char last = '\n';  // no CR before the part's first byte: the parts' joins are added up apart
  while (const std::size_t n = reader.Read(piece, kPieceSize)) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece);
    const auto* nul = static_cast<const unsigned char*>(std::memchr(p, 0, n));
    const std::size_t limit = nul ? static_cast<std::size_t>(nul - p) : n;
    scan::CountLineEnds(p, limit, last, tally.ends);
    if (tally.bytes == 0 && limit > 0) tally.first = p[0];
    tally.bytes += limit;
    if (limit > 0) last = p[limit - 1];
    if (nul) {
      tally.ended = true;
      break;
    }
  }
  tally.last = last;
  return tally;
}

BookText::Tally BookText::CountParts(std::vector<std::unique_ptr<ByteReader>>& parts) {
  std::vector<Tally> tallies(parts.size());
  const std::vector<std::exception_ptr> failures = ReadPartsAtOnce(parts.size(), [&](std::size_t k) {
    std::unique_ptr<char[]> own = k == 0 ? nullptr : std::make_unique_for_overwrite<char[]>(kPieceSize);
    tallies[k] = CountPart(*parts[k], k == 0 ? piece_.get() : own.get());
  });
  // In order: a failure counts only where the text has not ended before it.
  Tally total;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (failures[k]) std::rethrow_exception(failures[k]);
    const Tally& part = tallies[k];
    if (part.bytes > 0) {
      total.ends.pairs += total.bytes > 0 && total.last == '\r' && part.first == '\n';
      if (total.bytes == 0) total.first = part.first;
      total.last = part.last;
    }
    total.bytes += part.bytes;
    total.ends.crs += part.ends.crs;
    total.ends.lfs += part.ends.lfs;
    total.ends.pairs += part.ends.pairs;
    total.multiByte |= part.multiByte;
    if (part.ended) break;
  }
  return total;
}

void BookText::Rewind() {
  reader_.Rewind();
  unread_ = {};
  delivered_ = 0;
  lfSwallowed_ = inLine_ = ended_ = false;
  pendingEnd_ = {};
}

bool BookText::FillPiece() {
  if (ended_) return false;
  const std::size_t n = reader_.Read(piece_.get(), kPieceSize);
  unread_ = std::string_view(piece_.get(), n);
  ended_ = n == 0;
  return n != 0;
}

std::size_t BookText::Read(char* out, std::size_t max) {
  std::size_t done = 0;
  while (done < max) {
    if (!pendingEnd_.empty()) {
      out[done++] = pendingEnd_.front();
      pendingEnd_.remove_prefix(1);
      continue;
    }
    if (unread_.empty() && !FillPiece()) {
      if (inLine_) {  // the last line had no line end of its own
        inLine_ = false;
        pendingEnd_ = "\r\n";
        continue;
      }
      break;
    }
    const JoinStep step = JoinFront(unread_, lfSwallowed_, inLine_);
    if (step == JoinStep::ZeroByte) ended_ = true;
    if (step == JoinStep::LineEnd) pendingEnd_ = "\r\n";
    if (step != JoinStep::Text) continue;
    // Lines and their ends, as long as the piece and the room last; a NUL, or a line end
    // that the room cannot take whole, is left to the steps above.
    const char* p = unread_.data();
    const char* const end = p + unread_.size();
    char* o = out + done;
    char* const outEnd = out + max;
    for (;;) {
      const std::size_t room = std::min(static_cast<std::size_t>(end - p), static_cast<std::size_t>(outEnd - o));
      // Lines that already end in CR LF, as most books' do, go on whole; then the text
      // up to the next line end.
      std::size_t take = room > 0 && !IsLineEnd(*p) && *p != '\0' ? scan::CrLfRun(p, room) : 0;
      take += scan::FindLineStop(p + take, room - take);
      std::memcpy(o, p, take);
      o += take;
      p += take;
      if (take > 0) inLine_ = p[-1] != '\n';
      if (p == end || outEnd - o < 2 || !IsLineEnd(*p)) break;
      const char lineEnd = *p++;
      *o++ = '\r';
      *o++ = '\n';
      inLine_ = false;
      if (lineEnd == '\r') {
        if (p == end) {
          lfSwallowed_ = true;
          break;
        }
        if (*p == '\n') ++p;
      }
    }
    unread_ = std::string_view(p, static_cast<std::size_t>(end - p));
    done = static_cast<std::size_t>(o - out);
  }
  delivered_ += done;
  // Fewer than asked means the text has ended: earlier than the first pass found, when
  // the book changed in between.
  if (done < max && delivered_ < length_) throw EBookChanged(bookName_, "its text ends earlier than before");
  return done;
}

}  // namespace folian
