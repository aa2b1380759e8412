#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConversionRun.h"
#include "Encodings.h"
#include "SampleTexts.h"
#include "TestFiles.h"

namespace folian {
namespace {

using namespace std::string_literals;

TEST(Encodings, TheSameTextInEachEncodingComesToTheSameWindows1251) {
  EXPECT_EQ(Decode(Encoding::Windows1251, kWinText), kWinText);
  EXPECT_EQ(Decode(Encoding::CP866, kDOSText), kWinText);
  EXPECT_EQ(Decode(Encoding::KOI8R, kKOIText), kWinText);
  EXPECT_EQ(Decode(Encoding::KOI8U, kKOIText), kWinText);
  EXPECT_EQ(Decode(Encoding::ISO88595, kISOText), kWinText);
  EXPECT_EQ(Decode(Encoding::MacCyrillic, kMacText), kWinText);
  EXPECT_EQ(Decode(Encoding::UTF8, kUTF8Text), kWinText);
  EXPECT_EQ(Decode(Encoding::UTF8, "\xEF\xBB\xBF" + kUTF8Text), kWinText) << "the byte order mark is dropped";
  for (std::size_t piece = 1; piece <= 4; ++piece)
    EXPECT_EQ(Decode(Encoding::UTF8, "\xEF\xBB\xBF" + kUTF8Text, piece), kWinText) << "pieces of " << piece;
}

// A host that keeps nothing but the calls' names.
class SilentHost : public ConversionHost {
 public:
  SilentHost(std::string file, std::string folder) : file_(std::move(file)), folder_(std::move(folder)) {}
  std::string FileName() override { return file_; }
  std::string OutputFolder() override { return folder_; }
  void RunStarted(int pages) override { calls.push_back("Started " + std::to_string(pages)); }
  void PagesWritten(int) override {}
  void RunFinished(int) override { calls.push_back("Finished"); }
  void RunEnded() noexcept override { calls.push_back("Ended"); }
  std::vector<std::string> calls;

 private:
  std::string file_, folder_;
};

ConversionOptions From(Encoding encoding, std::size_t pageLength = PageLength) {
  ConversionOptions options;
  options.pageLength = pageLength;
  options.encoding = [encoding](ByteReader&) { return encoding; };
  return options;
}

TEST(Encodings, EachEncodingGivesTheWindowsPagesOfTheSameText) {
  test::TempDir dir;
  test::WriteBytes(dir / "win.txt", kWinText);
  SilentHost window(dir / "win.txt", dir / "window");
  ASSERT_EQ(RunConversion(window), 1);
  const std::string page = test::ReadBytes(dir / "window/text0.wml");
  // The page holds the text in KOI8-R, as an independent converter gives it.
  std::string koi = kKOIText;
  koi.replace(koi.find('\n'), 1, "\r\n");
  EXPECT_NE(page.find("<p>" + koi + "<br/>"), std::string::npos) << page;

  const struct {
    Encoding encoding;
    std::string bytes;
  } books[] = {{Encoding::Windows1251, kWinText}, {Encoding::CP866, kDOSText},
               {Encoding::KOI8R, kKOIText},       {Encoding::KOI8U, kKOIText},
               {Encoding::ISO88595, kISOText},    {Encoding::MacCyrillic, kMacText},
               {Encoding::UTF8, kUTF8Text},       {Encoding::UTF8, "\xEF\xBB\xBF" + kUTF8Text}};
  int n = 0;
  for (const auto& book : books) {
    const std::string name = "book" + std::to_string(++n);
    test::WriteBytes(dir / (name + ".txt"), book.bytes);
    SilentHost host(dir / (name + ".txt"), dir / name);
    ASSERT_EQ(RunConversion(host, From(book.encoding)), 1);
    EXPECT_EQ(test::ReadBytes(dir / (name + "/text0.wml")), page) << EncodingName(book.encoding);
  }
}

TEST(Encodings, AUTF16BookGivesThePagesOfTheSameBookInUTF8) {
  test::TempDir dir;
  const TwoWayText text = MakeTwoWayText(20000);
  test::WriteBytes(dir / "utf8.txt", text.utf8);
  test::WriteBytes(dir / "utf16.txt", Utf16(u"\uFEFF" + text.utf16));
  SilentHost utf8(dir / "utf8.txt", dir / "utf8"), utf16(dir / "utf16.txt", dir / "utf16");
  const int pages = RunConversion(utf8, From(Encoding::UTF8, 1000));
  ASSERT_GT(pages, 10);
  ASSERT_EQ(RunConversion(utf16, From(Encoding::UTF16, 1000)), pages);
  for (int i = 0; i < pages; ++i) {
    const std::string page = "/text" + std::to_string(i) + ".wml";
    ASSERT_EQ(test::ReadBytes(dir / ("utf16" + page)), test::ReadBytes(dir / ("utf8" + page))) << page;
  }

  // A fault well past the first page stops the run before anything is shown or written.
  test::WriteBytes(dir / "bad.txt", Utf16(u"\uFEFF" + std::u16string(3 * PageLength, u'a') + u"\xDC00"));
  SilentHost bad(dir / "bad.txt", dir / "bad");
  try {
    RunConversion(bad, From(Encoding::UTF16));
    ADD_FAILURE() << "no failure";
  } catch (const EMalformedUTF16& e) {
    EXPECT_EQ(e.Offset(), 2 + 6 * PageLength);
  }
  EXPECT_EQ(bad.calls, std::vector<std::string>{"Ended"}) << "nothing shown";
  EXPECT_FALSE(test::Exists(dir / "bad"));
}

TEST(Encodings, MalformedUTF8StopsTheRunBeforeAnythingIsShownOrWritten) {
  test::TempDir dir;
  // Well past the first page, so that a run that wrote as it read would have written.
  test::WriteBytes(dir / "book.txt", std::string(3 * PageLength, 'a') + "\xD0\x96\xE2\x28\xA1");
  SilentHost host(dir / "book.txt", dir / "out");
  try {
    RunConversion(host, From(Encoding::UTF8));
    ADD_FAILURE() << "no failure";
  } catch (const EMalformedUTF8& e) {
    EXPECT_EQ(e.Message(), "Malformed UTF-8 at byte offset " + std::to_string(3 * PageLength + 2));
  }
  EXPECT_EQ(host.calls, std::vector<std::string>{"Ended"}) << "nothing shown";
  EXPECT_FALSE(test::Exists(dir / "out"));
}

TEST(Encodings, PageLengthCutsTheJoinedText) {
  test::TempDir dir;
  // 190 characters and CR LF: 192 of joined text.
  test::WriteBytes(dir / "book.txt", std::string(190, 'z') + "\n");
  const struct {
    std::size_t length;
    std::vector<std::size_t> pageTexts;
  } cases[] = {
      {64, {64, 64, 64}}, {65, {65, 65, 62}}, {191, {191, 1}}, {192, {192}}, {1 << 20, {192}},
  };
  for (const auto& c : cases) {
    const std::string out = dir / ("out" + std::to_string(c.length));
    SilentHost host(dir / "book.txt", out);
    ASSERT_EQ(RunConversion(host, From(Encoding::Windows1251, c.length)), static_cast<int>(c.pageTexts.size()));
    ASSERT_EQ(test::List(out).size(), c.pageTexts.size());
    std::string joined;
    for (std::size_t i = 0; i < c.pageTexts.size(); ++i) {
      const std::string page = test::ReadBytes(out + "/text" + std::to_string(i) + ".wml");
      const std::size_t from = page.find("<p>") + 3, to = page.find("<br/>\r\n<a href");
      EXPECT_EQ(to - from, c.pageTexts[i]) << "length " << c.length << ", page " << i;
      joined += page.substr(from, to - from);
    }
    EXPECT_EQ(joined, std::string(190, 'z') + "\r\n");
  }
  SilentHost host(dir / "book.txt", dir / "none");
  EXPECT_THROW(RunConversion(host, From(Encoding::Windows1251, 0)), Exception);
}

}  // namespace
}  // namespace folian
