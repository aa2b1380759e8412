#pragma once
// A FictionBook's images as its first pass meets them: the base64 text of each <binary>
// decoded a piece at a time into one scratch file, its kind told from its first bytes
// (JPEG, PNG or GIF; any other is left out, whatever the book declares), and named by its
// place among those kept: "img1.jpg", "img2.png". The files that show them read their
// bytes back from there. Memory stays bounded: no image is ever held whole.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Os.h"
#include "PageFormat.h"

namespace folian {

// Base64 decoded as it comes, in pieces cut anywhere: blanks and line ends anywhere are
// skipped; "=" pads the last group of four, and may be left out.
class Base64Decoder {
 public:
  // Appends what `text` decodes to to `out`; false, for good, at a character that base64
  // has not, or at any after the padding.
  bool Add(std::string_view text, std::string& out);
  // The end of the text: appends the bytes of a last group without its padding; false
  // where the text cannot end there (a single character of a group).
  bool Finish(std::string& out);

 private:
  std::uint32_t bits_ = 0;
  int count_ = 0;    // characters of the group begun, "=" included
  int padding_ = 0;  // "=" in it
  bool padded_ = false, bad_ = false;
};

// The kinds of image that pages show, told from the image's first bytes.
enum class ImageKind { Unknown, Jpeg, Png, Gif };
ImageKind ImageKindOf(std::string_view head) noexcept;
// The first bytes that tell an image's kind.
inline constexpr std::size_t kImageHeadBytes = 8;

// An image that is left out, and why ("not a JPEG, PNG or GIF").
struct LeftOutImage {
  std::string id;
  std::string reason;
};

class BookImages final : public BookImageBytes {
 public:
  // Each image in turn: its start, with the id the book names it by; its base64 text, in
  // pieces; its end, which keeps it or leaves it out.
  void Start(std::string_view id);
  void Add(std::string_view base64);
  void End();

  // Those kept, in the order of the book, and those left out.
  std::span<const BookImage> Images() const noexcept { return images_; }
  const std::vector<LeftOutImage>& LeftOut() const noexcept { return leftOut_; }
  // The file of the image the book names `id`; empty for none.
  std::string_view FileOf(std::string_view id) const noexcept;

  // Image `index`'s bytes to `out`, a piece at a time, read back from the scratch file
  // from where it starts there; any image, any number of times.
  void Copy(std::size_t index, const std::function<void(std::string_view bytes)>& out) override;
  std::uint64_t Size(std::size_t index) const override { return places_.at(index).size; }
  std::uint32_t Crc32(std::size_t index) const override { return places_.at(index).crc; }

 private:
  void Flush();
  // The bytes decoded_ holds from `from` on are the image's: its head, size and CRC.
  void Decoded(std::size_t from);
  void LeaveOut(std::string reason);

  struct Place {
    std::uint64_t offset = 0, size = 0;
    std::uint32_t crc = 0;
  };
  os::ScratchFile scratch_;
  bool made_ = false;
  std::uint64_t written_ = 0;  // bytes of the scratch file
  std::vector<BookImage> images_;
  std::vector<Place> places_;
  std::vector<LeftOutImage> leftOut_;
  // The image being read.
  bool open_ = false;
  std::string id_;
  Base64Decoder decoder_;
  bool bad_ = false;
  std::string decoded_, head_;
  std::uint64_t start_ = 0, size_ = 0;
  std::uint32_t crc_ = 0;  // of its bytes decoded so far
};

}  // namespace folian
