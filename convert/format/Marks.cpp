/*
 * Packs marks into byte records and unpacks them, and looks up link targets by id. AppendMark and
 * ReadMark share one layout, so a change to either needs its match in the other. ReadMark returns
 * how far the next record is, or 0 while the bytes held end too soon.
 */
#include "Marks.h"

#include <algorithm>
#include <stdexcept>

#include "Text.h"
#include "Utf8.h"

namespace folian {
namespace {

// A record: its kind (the top bit set for an end), its offset in eight bytes and its
// target's size in four, least significant first, then the target; an image's then its
// text's size in a byte, and the text.
constexpr unsigned char kEndBit = 0x80;
constexpr std::size_t kHead = 1 + 8 + 4;

std::uint64_t Little(std::string_view bytes, std::size_t at, int size) noexcept {
  std::uint64_t value = 0;
  // Through unsigned char, a byte from 0x80 up is not sign-extended over the higher ones; bytes 2C
  // 01 give 44 + 256 = 300.
  for (int i = 0; i < size; ++i) value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

void AppendLittle(std::string& out, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

void AppendMark(std::string& out, const Mark& mark) {
  out += static_cast<char>(static_cast<unsigned char>(mark.kind) | (mark.end ? kEndBit : 0));
  AppendLittle(out, mark.offset, 8);
  AppendLittle(out, mark.target.size(), 4);
  out += mark.target;
  if (mark.kind == MarkKind::Image) {
    // At most 200 bytes, so the size fits its single byte.
    const std::string_view text = utf8::CutAtCharacter(mark.text, kMostMarkText);
    out += static_cast<char>(text.size());
    out += text;
  }
}

std::size_t ReadMark(std::string_view bytes, Mark& mark) {
  if (bytes.size() < kHead) return 0;
  const std::size_t size = Little(bytes, 9, 4);
  // Compared by subtraction, as kHead + size could overflow where std::size_t is 32 bits.
  if (bytes.size() - kHead < size) return 0;
  const auto kind = static_cast<unsigned char>(bytes[0]);
  if ((kind & ~kEndBit) >= static_cast<unsigned char>(MarkKind::Count)) throw std::logic_error("not a mark");
  const auto markKind = static_cast<MarkKind>(kind & ~kEndBit);
  std::size_t end = kHead + size, textSize = 0;
  if (markKind == MarkKind::Image) {
    if (bytes.size() <= end) return 0;
    textSize = static_cast<unsigned char>(bytes[end++]);
    if (bytes.size() - end < textSize) return 0;
  }
  // Set only once the record is whole, so a return of 0 leaves `mark` untouched.
  mark.kind = markKind;
  mark.end = (kind & kEndBit) != 0;
  mark.offset = Little(bytes, 1, 8);
  mark.target.assign(bytes.substr(kHead, size));
  mark.text.assign(bytes.substr(end, textSize));
  return end + textSize;
}

LinkTargets::LinkTargets(std::vector<LinkTarget> targets) : targets_(std::move(targets)) {}

std::size_t LinkTargets::Find(std::string_view id) const noexcept {
  const auto at = std::ranges::lower_bound(targets_, id, {}, &LinkTarget::id);
  // lower_bound may land on a greater id, hence the comparison; a target without an offset counts
  // as absent.
  if (at == targets_.end() || at->id != id || at->offset == LinkTarget::kNowhere) return kNone;
  return static_cast<std::size_t>(at - targets_.begin());
}

bool IsWebAddress(std::string_view address) noexcept {
  const std::string start = LowerAscii(address.substr(0, 8));
  // The bare scheme is refused: something must follow its 7 or 8 characters.
  return (start.starts_with("http://") && address.size() > 7) || (start.starts_with("https://") && address.size() > 8);
}

}  // namespace folian
