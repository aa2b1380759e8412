#include "BookText.h"

#include <algorithm>
#include <cstring>

#include "ByteScan.h"

namespace folian {
namespace {

constexpr std::size_t kPieceSize = 256 * 1024;

bool IsLineEnd(char c) noexcept { return c == '\r' || c == '\n'; }

}  // namespace

std::size_t MemoryReader::Read(char* buffer, std::size_t max) {
  const std::size_t n = std::min(max, bytes_.size() - pos_);
  std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

BookText::BookText(ByteReader& reader) : reader_(reader), piece_(std::make_unique_for_overwrite<char[]>(kPieceSize)) {
  // Every CR becomes CR LF, an LF right after a CR adds nothing, any other LF becomes
  // CR LF, and a last line without an end gets one.
  std::uint64_t bytes = 0;
  scan::LineEnds ends;
  unsigned char last = '\n';
  while (const std::size_t n = reader_.Read(piece_.get(), kPieceSize)) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece_.get());
    const auto* nul = static_cast<const unsigned char*>(std::memchr(p, 0, n));
    const std::size_t limit = nul ? static_cast<std::size_t>(nul - p) : n;
    scan::CountLineEnds(p, limit, last, ends);
    bytes += limit;
    if (limit > 0) last = p[limit - 1];
    if (nul) break;
  }
  length_ = bytes + ends.crs + ends.lfs - 2 * ends.pairs + (IsLineEnd(static_cast<char>(last)) ? 0 : 2);
  reader_.Rewind();
}

void BookText::Rewind() {
  reader_.Rewind();
  unread_ = {};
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
    const char c = unread_.front();
    if (lfSwallowed_) {
      lfSwallowed_ = false;
      if (c == '\n') {
        unread_.remove_prefix(1);
        continue;
      }
    }
    if (c == '\0') {
      ended_ = true;
      unread_ = {};
      continue;
    }
    if (IsLineEnd(c)) {
      unread_.remove_prefix(1);
      lfSwallowed_ = c == '\r';
      inLine_ = false;
      pendingEnd_ = "\r\n";
      continue;
    }
    const std::size_t take = std::min(scan::FindLineStop(unread_.data(), unread_.size()), max - done);
    std::memcpy(out + done, unread_.data(), take);
    unread_.remove_prefix(take);
    done += take;
    inLine_ = true;
  }
  return done;
}

std::string JoinLines(std::string_view bytes) {
  MemoryReader reader(bytes);
  BookText book(reader);
  std::string text(static_cast<std::size_t>(book.Length()), '\0');
  text.resize(book.Read(text.data(), text.size()));
  return text;
}

}  // namespace folian
