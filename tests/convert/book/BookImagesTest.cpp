/*
 * Checks how the pictures inside a book are decoded, recognised and kept. Base64 text goes in
 * piece by piece, its bytes come out, and the first of them tell the kind of image. A collection
 * takes each picture through Start, Add for each piece, and End; after that it lists those it kept
 * and those it left out with the reason, and copies out the bytes of a kept one by its index. The
 * bytes to compare with come from a small encoder in the test, so the decoder is not measured
 * against itself.
 */
#include "BookImages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace folian {
namespace {

// What `text` decodes to in the pieces `cuts` makes of it; nullopt where it is refused.
std::optional<std::string> Decoded(std::string_view text, const std::vector<std::size_t>& cuts) {
  // One decoder sees all the pieces, as it has to carry a group of four characters across a cut.
  // The cuts are places in `text` in rising order.
  Base64Decoder decoder;
  std::string out;
  std::size_t at = 0;
  for (const std::size_t cut : cuts) {
    if (!decoder.Add(text.substr(at, cut - at), out)) return std::nullopt;
    at = cut;
  }
  // Finish settles a group that is still open at the end. Bytes may already be in `out` when the
  // text is refused, so the answer is nullopt and not what was decoded so far.
  if (!decoder.Add(text.substr(at), out) || !decoder.Finish(out)) return std::nullopt;
  return out;
}

TEST(Base64Decoder, DecodesInPiecesCutAnywhere) {
  // Four characters carry 24 bits, three bytes. "TWE" carries 18 bits, enough for "Ma" without its
  // padding, but a lone "T" has 6 bits, less than one byte, and is refused. Blanks and line ends
  // are skipped even inside a group or its padding. The case with a zero byte gives its length, or
  // the literal would end there.
  const struct {
    std::string_view text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"TWFuTWE=", "ManMa"},
      {" TW\r\nFu\tIA=\n=\r\n ", "Man "},
      {"TWE", "Ma"},  // the padding left out
      {"TQ", "M"},
      {"/+8A", std::string("\xFF\xEF\x00", 3)},
      {"T", std::nullopt},  // a group cannot end after one character
      {"TWFuT", std::nullopt},
      {"TW=u", std::nullopt},  // text after the padding
      {"TQ==TQ==", std::nullopt},
      {"TQ===", std::nullopt},
      {"=TQ=", std::nullopt},
      {"T===", std::nullopt},
      {"TW*u", std::nullopt},
      {"TWFu\x80", std::nullopt},
      {"TW-u", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decoded(c.text, {}), c.bytes) << c.text;
    // One cut at every place, and every character a piece of its own.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) EXPECT_EQ(Decoded(c.text, {cut}), c.bytes) << c.text << cut;
    std::vector<std::size_t> every;
    // Starts at 1, so that no piece is empty; the loop before it has already tried cuts at the
    // very start and end.
    for (std::size_t i = 1; i < c.text.size(); ++i) every.push_back(i);
    EXPECT_EQ(Decoded(c.text, every), c.bytes) << c.text;
  }
}

TEST(ImageKindOf, TellsTheKindByTheFirstBytes) {
  // The bytes must match in full: two of a JPEG's first three are not enough, a PNG needs its
  // whole signature, and a GIF must name version 87a or 89a.
  const struct {
    std::string_view head;
    ImageKind kind;
  } cases[] = {
      {"\xFF\xD8\xFF\xE0\x00\x10JF", ImageKind::Jpeg},
      {"\x89PNG\r\n\x1A\n", ImageKind::Png},
      {"GIF87a\x01\x00", ImageKind::Gif},
      {"GIF89a\x01\x00", ImageKind::Gif},
      {"GIF88a\x01\x00", ImageKind::Unknown},
      {"\x89PNG\r\n", ImageKind::Unknown},  // cut short
      {"\xFF\xD8", ImageKind::Unknown},
      {"<svg xmlns=\"http", ImageKind::Unknown},
      {"BM6\x00\x00\x00\x00\x00", ImageKind::Unknown},
      {"", ImageKind::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(ImageKindOf(c.head), c.kind) << c.head;
}

std::string CopyOf(BookImages& images, std::size_t index) {
  std::string bytes;
  // The bytes arrive in pieces, so they are joined here before they are compared.
  images.Copy(index, [&](std::string_view piece) { bytes += piece; });
  return bytes;
}

TEST(BookImages, KeepsTheImagesOfKnownKindsNamedInTheirOrderAndLeavesOutTheRest) {
  // A PNG's signature and a JPEG's start, with a byte of every value after them.
  std::string png = "\x89PNG\r\n\x1A\n", jpeg = "\xFF\xD8\xFF";
  // One run of bytes rises and the other falls, so the two images differ and a copy of the wrong
  // one would show.
  for (int b = 0; b < 256; ++b) png += static_cast<char>(b), jpeg += static_cast<char>(255 - b);
  const auto base64 = [](const std::string& bytes) {
    constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Takes three bytes at a time and fills up a short last group with zero bits. A group of n
    // bytes gives n + 1 digits and "=" for the rest: one byte gives two digits and "==". A line
    // end follows each 57 bytes, which are 76 digits, so the decoder has line ends to skip.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      std::uint32_t bits = 0;
      const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
      for (std::size_t k = 0; k < 3; ++k) bits = (bits << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
      for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(bits >> (18 - 6 * k)) & 63] : '=';
      if (i % 57 == 54) out += "\n";
    }
    return out;
  };
  const struct {
    std::string id, base64;
  } binaries[] = {
      {"scheme.svg", base64("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")},
      {"cover", base64(png)},
      {"broken.jpg", base64(jpeg) + "*"},
      {"", base64(jpeg)},
      {"photo", base64(jpeg)},
      {"cover", base64(jpeg)},
  };
  BookImages images;
  for (const auto& b : binaries) {
    images.Start(b.id);
    // In pieces of seven characters, as a parser may hand them.
    for (std::size_t at = 0; at < b.base64.size(); at += 7) images.Add(std::string_view(b.base64).substr(at, 7));
    images.End();
  }
  ASSERT_EQ(images.Images().size(), 2u);
  EXPECT_EQ(images.Images()[0].id, "cover");
  // The number counts the images that are kept: "cover" is the second binary but the first one
  // kept. The extension follows from the bytes, as the id has none.
  EXPECT_EQ(images.Images()[0].file, "img1.png");
  EXPECT_EQ(images.Images()[1].id, "photo");
  EXPECT_EQ(images.Images()[1].file, "img2.jpg");
  EXPECT_EQ(images.FileOf("photo"), "img2.jpg");
  // An image that was left out has no file, and asking for it gives an empty name.
  EXPECT_EQ(images.FileOf("scheme.svg"), "");
  std::vector<std::string> leftOut;
  // The reasons come in the order of the book. "broken.jpg" starts as a good JPEG and has its bad
  // character at the very end, so an image is not settled until its text is complete.
  for (const LeftOutImage& image : images.LeftOut()) leftOut.push_back(image.id + ": " + image.reason);
  EXPECT_EQ(leftOut,
            (std::vector<std::string>{"scheme.svg: not a JPEG, PNG or GIF", "broken.jpg: its base64 is malformed",
                                      ": it has no id", "cover: another image has its id"}));
  // Read back in any order, more than once.
  EXPECT_EQ(CopyOf(images, 1), jpeg);
  // Still the PNG: the later "cover" was left out and did not replace the first.
  EXPECT_EQ(CopyOf(images, 0), png);
  EXPECT_EQ(CopyOf(images, 1), jpeg);
}

}  // namespace
}  // namespace folian
