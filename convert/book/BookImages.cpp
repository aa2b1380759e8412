/*
 * Decodes images from base64 into one scratch file and reads them back by index. Each image goes
 * through Start, Add for its pieces, then End: the decoder appends to decoded_, Decoded measures
 * what was appended, and Flush moves the buffer to the file. End decides whether the image is
 * kept, and images_ and places_ change together there, so one index serves both. The offset of the
 * next decoded byte is written_ plus the size of decoded_.
 */
#include "BookImages.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <utility>

#include "Exceptions.h"

namespace folian {
namespace {

constexpr signed char kBlank = -2, kBad = -1;

// Each byte's value in base64, kBlank for what is skipped, kBad for what it has not.
constexpr std::array<signed char, 256> kValues = [] {
  std::array<signed char, 256> values{};
  values.fill(kBad);
  constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kDigits.size(); ++i)
    values[static_cast<unsigned char>(kDigits[i])] = static_cast<signed char>(i);
  for (const char c : {' ', '\t', '\r', '\n'}) values[static_cast<unsigned char>(c)] = kBlank;
  return values;
}();

// The decoded bytes of a group of `digits` characters (2 to 4) in `bits`, six a character.
void AppendGroup(std::string& out, std::uint32_t bits, int digits) {
  // Fills a short group up to 24 bits, so that its first byte starts at bit 16. "TQ" has the
  // values 19 and 16, so `bits` is 1232; shifted by 12 it is 0x4D0000, and the one byte out is
  // 0x4D, "M".
  bits <<= 6 * (4 - digits);
  const char bytes[3] = {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8), static_cast<char>(bits)};
  out.append(bytes, static_cast<std::size_t>(digits - 1));
}

struct KindRow {
  ImageKind kind;
  std::string_view magic;
  std::string_view extension;
};
constexpr KindRow kKinds[] = {
    {ImageKind::Jpeg, "\xFF\xD8\xFF", ".jpg"},
    {ImageKind::Png, "\x89PNG\r\n\x1A\n", ".png"},
    {ImageKind::Gif, "GIF87a", ".gif"},
    {ImageKind::Gif, "GIF89a", ".gif"},
};

// The scratch file's bytes are written a piece at a time, this much at once.
constexpr std::size_t kFlushFrom = 64 * 1024;

}  // namespace

bool Base64Decoder::Add(std::string_view text, std::string& out) {
  if (bad_) return false;
  for (const char c : text) {
    const signed char value = kValues[static_cast<unsigned char>(c)];
    if (value == kBlank) continue;
    // The table has "=" as kBad, so it must be met before the test for bad characters below.
    if (c == '=') {
      // Padding ends a group of two or three characters; nothing but padding follows.
      if (padded_ || count_ < 2) {
        bad_ = true;
        return false;
      }
      ++padding_;
      // Padding counts towards the four: "TWE=" gets here with count_ 3 and padding_ 1, and its
      // three digits give two bytes. count_ then stays 4, and padded_ tells Finish that nothing is
      // left to append.
      if (++count_ == 4) {
        AppendGroup(out, bits_, 4 - padding_);
        padded_ = true;
      }
      continue;
    }
    if (value == kBad || padded_ || padding_ > 0) {
      bad_ = true;
      return false;
    }
    bits_ = (bits_ << 6) | static_cast<std::uint32_t>(value);
    if (++count_ == 4) {
      AppendGroup(out, bits_, 4);
      bits_ = 0;
      count_ = 0;
    }
  }
  return true;
}

bool Base64Decoder::Finish(std::string& out) {
  if (bad_) return false;
  if (padded_ || count_ == 0) return true;
  const int digits = count_ - padding_;
  if (digits < 2) return false;
  AppendGroup(out, bits_, digits);
  return true;
}

ImageKind ImageKindOf(std::string_view head) noexcept {
  for (const KindRow& row : kKinds)
    if (head.starts_with(row.magic)) return row.kind;
  return ImageKind::Unknown;
}

void BookImages::Start(std::string_view id) {
  open_ = true;
  id_ = id;
  decoder_ = {};
  bad_ = false;
  head_.clear();
  // The buffer may still hold the tail of a left-out image whose beginning was flushed, so the
  // offset counts it.
  start_ = written_ + decoded_.size();
  size_ = 0;
  crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
}

// Must run after the decoder appends and before Flush, which empties decoded_ and so ends the
// meaning of `from`.
void BookImages::Decoded(std::size_t from) {
  const std::string_view added = std::string_view(decoded_).substr(from);
  if (head_.size() < kImageHeadBytes) head_.append(added.substr(0, kImageHeadBytes - head_.size()));
  size_ += added.size();
  crc_ = static_cast<std::uint32_t>(crc32_z(crc_, reinterpret_cast<const Bytef*>(added.data()), added.size()));
}

void BookImages::Add(std::string_view base64) {
  if (!open_ || bad_) return;
  const std::size_t before = decoded_.size();
  bad_ = !decoder_.Add(base64, decoded_);
  Decoded(before);
  if (decoded_.size() >= kFlushFrom) Flush();
}

void BookImages::End() {
  if (!open_) return;
  open_ = false;
  if (!bad_) {
    const std::size_t before = decoded_.size();
    bad_ = !decoder_.Finish(decoded_);
    Decoded(before);
  }
  if (bad_) return LeaveOut("its base64 is malformed");
  if (id_.empty()) return LeaveOut("it has no id");
  if (!FileOf(id_).empty()) return LeaveOut("another image has its id");
  const ImageKind kind = ImageKindOf(head_);
  if (kind == ImageKind::Unknown) return LeaveOut("not a JPEG, PNG or GIF");
  // Comes after the checks, while a left-out image can still be cut from the buffer, and before
  // the image is listed, since Copy reads from the file alone.
  Flush();
  if (!scratch_) {
    // The scratch file could not be made or written: no image is kept.
    constexpr std::string_view kNoRoom = "no room to keep it in the temporary folder";
    for (const BookImage& image : images_) leftOut_.push_back({image.id, std::string(kNoRoom)});
    images_.clear();
    places_.clear();
    return LeaveOut(std::string(kNoRoom));
  }
  const auto row = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const KindRow& r) { return r.kind == kind; });
  images_.push_back({id_, "img" + std::to_string(images_.size() + 1) + std::string(row->extension)});
  places_.push_back({start_, size_, crc_});
}

// With start_ 100 and written_ 90, the 10 bytes buffered before the image stay. Once part of the
// image is in the file, its tail stays buffered and is written too, but no place points to it.
void BookImages::LeaveOut(std::string reason) {
  leftOut_.push_back({id_, std::move(reason)});
  // Its bytes not yet written go.
  if (start_ >= written_) decoded_.resize(static_cast<std::size_t>(start_ - written_));
}

// made_ records the attempt, not its success, so the file is made once at most; End tests scratch_
// for the outcome.
void BookImages::Flush() {
  if (decoded_.empty()) return;
  if (!made_) {
    scratch_ = os::ScratchFile::Make();
    made_ = true;
  }
  scratch_.Write(decoded_);
  written_ += decoded_.size();
  decoded_.clear();
}

std::string_view BookImages::FileOf(std::string_view id) const noexcept { return ImageFileOf(images_, id); }

void BookImages::Copy(std::size_t index, const std::function<void(std::string_view)>& out) {
  const Place& place = places_.at(index);
  // Straight to the image, whatever was read before: an image may be read more than once.
  if (!scratch_.SeekTo(place.offset))
    throw Exception("The book's images could not be read back from the temporary folder");
  std::string piece(kFlushFrom, '\0');
  const std::string name = "the images' scratch file";
  for (std::uint64_t left = place.size; left > 0;) {
    // With full reads, 150000 bytes go as 65536, 65536 and 18928.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), left));
    const std::size_t n = scratch_.Read(piece.data(), want, name);
    // A file that ends early must stop the loop here, as `left` would no longer fall.
    if (n == 0) throw Exception("The book's images could not be read back from the temporary folder");
    out(std::string_view(piece.data(), n));
    left -= n;
  }
}

}  // namespace folian
