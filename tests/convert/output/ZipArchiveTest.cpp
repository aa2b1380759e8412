#include "ZipArchive.h"

#include <gtest/gtest.h>
#include <unzip.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "Exceptions.h"
#include "TestFiles.h"

namespace folian {
namespace {

TEST(UtcTime, CalendarDates) {
  struct Case {
    std::int64_t seconds;
    UtcTime time;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},           {-1, {1969, 12, 31, 23, 59, 59}},
      {951782400, {2000, 2, 29, 0, 0, 0}},  {4107542399, {2100, 2, 28, 23, 59, 59}},
      {4107542400, {2100, 3, 1, 0, 0, 0}},  {1709251199, {2024, 2, 29, 23, 59, 59}},
      {-2208988800, {1900, 1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const UtcTime t = UtcTimeOf(c.seconds);
    EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
              std::vector<int>({c.time.year, c.time.month, c.time.day, c.time.hour, c.time.minute, c.time.second}))
        << c.seconds;
  }
}

struct Entry {
  std::string name, bytes;
  bool deflate;
  bool known = false;  // stored, its size and CRC given up front
};

std::uint32_t Crc(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

void Add(ZipArchive& zip, const Entry& entry) {
  if (entry.known)
    zip.StartStoredEntry(entry.name, entry.bytes.size(), Crc(entry.bytes));
  else
    zip.StartEntry(entry.name, entry.deflate);
  zip.Write(entry.bytes);
  zip.EndEntry();
}

// The archive of `entries`, and how many of its bytes were handed on before Finish.
std::pair<std::string, std::size_t> Write(const std::vector<Entry>& entries) {
  std::string out;
  ZipArchive zip([&](std::string_view bytes) { out += bytes; }, UtcTimeOf(1700000000), "test.zip");
  for (const Entry& entry : entries) Add(zip, entry);
  const std::size_t before = out.size();
  zip.Finish();
  return {out, before};
}

std::string Noise(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : bytes) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  return bytes;
}

TEST(ZipArchive, EntriesReadBackByMinizipFirstOneStoredBytesRepeatable) {
  const std::vector<Entry> entries = {{"mimetype", "application/epub+zip", false},
                                      {"a/text.xhtml", std::string(300000, 'x') + "end", true},
                                      {"b/noise.bin", Noise(1 << 20), true},
                                      {"c/image.png", Noise(300000), false, true},
                                      {"empty", "", true},
                                      {"empty.gif", "", false, true}};
  const auto [bytes, handedOn] = Write(entries);
  EXPECT_EQ(bytes, Write(entries).first);
  // An entry given its size and CRC makes the same bytes as one stored without them.
  std::vector<Entry> unknown = entries;
  for (Entry& entry : unknown) entry.known = false;
  EXPECT_EQ(bytes, Write(unknown).first);
  // Every entry was handed on as it was closed; only the directory came at the end.
  EXPECT_GT(handedOn, (1u << 20));
  // The first entry's local header: stored, no extra field, its name at 30 and its bytes after.
  EXPECT_EQ(bytes.substr(0, 4), std::string("PK\3\4"));
  EXPECT_EQ(bytes[8] | bytes[9], 0);
  EXPECT_EQ(bytes[28] | bytes[29], 0);
  EXPECT_EQ(bytes.substr(30, 28), "mimetypeapplication/epub+zip");

  test::TempDir dir;
  test::WriteBytes(dir / "test.zip", bytes);
  unzFile zip = unzOpen64((dir / "test.zip").c_str());
  ASSERT_NE(zip, nullptr);
  std::size_t index = 0;
  for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip), ++index) {
    ASSERT_LT(index, entries.size());
    char name[256];
    unz_file_info64 info{};
    ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
    EXPECT_EQ(name, entries[index].name);
    EXPECT_EQ(info.compression_method, entries[index].deflate ? Z_DEFLATED : 0u) << name;
    ASSERT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
    std::string read(static_cast<std::size_t>(info.uncompressed_size) + 1, '\0');
    const int got = unzReadCurrentFile(zip, read.data(), static_cast<unsigned>(read.size()));
    EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << name;  // the CRC is checked here
    ASSERT_GE(got, 0);
    read.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(read, entries[index].bytes) << name;
  }
  EXPECT_EQ(index, entries.size());
  unzClose(zip);
}

// A stored entry given its size and CRC goes out as it is written, not when it closes.
TEST(ZipArchive, AStoredEntryOfKnownSizeAndCrcIsHandedOnAsItIsWritten) {
  const std::string image = Noise(1 << 20);
  std::string out;
  ZipArchive zip([&](std::string_view bytes) { out += bytes; }, UtcTimeOf(1700000000), "test.zip");
  zip.StartStoredEntry("image.png", image.size(), Crc(image));
  const std::size_t half = image.size() / 2;
  for (std::size_t at = 0; at < half; at += 4096) zip.Write(std::string_view(image).substr(at, 4096));
  // All but what minizip buffers (64 KiB) of the half written is out already.
  EXPECT_GE(out.size(), half - (64u << 10));
  EXPECT_EQ(out.substr(30 + 9, 1000), image.substr(0, 1000));
  zip.Write(std::string_view(image).substr(half));
  zip.EndEntry();
  zip.Finish();
  EXPECT_EQ(out, Write({{"image.png", image, false}}).first);
}

// Bytes that are not those an entry was given (by their count or their CRC) fail, at the
// write that goes beyond the size or at the entry's end; the archive never gets its
// directory.
TEST(ZipArchive, AStoredEntryWhoseBytesAreNotAsGivenFails) {
  const std::string image = Noise(200000);
  const struct {
    const char* what;
    std::uint64_t size;
    std::uint32_t crc;
    bool failsInWrite;
  } cases[] = {
      {"a byte fewer given", image.size() - 1, Crc(image), true},
      {"a byte more given", image.size() + 1, Crc(image), false},
      {"another CRC given", image.size(), Crc(image) ^ 0x100, false},
  };
  for (const auto& c : cases) {
    std::string out;
    bool wrote = false;
    try {
      ZipArchive zip([&](std::string_view bytes) { out += bytes; }, UtcTimeOf(0), "test.zip");
      Add(zip, {"mimetype", "application/epub+zip", false});
      zip.StartStoredEntry("image.png", c.size, c.crc);
      zip.Write(image);
      wrote = true;
      zip.EndEntry();
      zip.Finish();
      ADD_FAILURE() << c.what << ": written";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Cannot write the archive test.zip") << c.what;
      EXPECT_EQ(e.Detail(), "the bytes of image.png are not of the size and CRC-32 given for them") << c.what;
    }
    EXPECT_EQ(wrote, !c.failsInWrite) << c.what;
    EXPECT_EQ(out.find("PK\1\2"), std::string::npos) << c.what << ": a directory went out";
  }
}

// A failure to hand on the bytes of an entry passed on (a full disk) comes out as it is.
TEST(ZipArchive, AFailureToHandOnAStoredEntryOfKnownSizeComesOutAsItIs) {
  const std::string image = Noise(1 << 20);
  std::size_t out = 0;
  ZipArchive zip(
      [&](std::string_view bytes) {
        if (out + bytes.size() > 300000) throw Exception("No space left on device");
        out += bytes.size();
      },
      UtcTimeOf(0), "test.zip");
  zip.StartStoredEntry("image.png", image.size(), Crc(image));
  try {
    zip.Write(image);
    ADD_FAILURE() << "written";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "No space left on device");
  }
}

TEST(ZipArchive, AnArchiveLeftUnfinishedHandsOnNoDirectory) {
  std::string out;
  {
    ZipArchive zip([&](std::string_view bytes) { out += bytes; }, UtcTimeOf(0), "test.zip");
    zip.StartEntry("mimetype", false);
    zip.Write("application/epub+zip");
    zip.EndEntry();
    zip.StartEntry("text.xhtml", true);
    zip.Write(Noise(1000));
  }
  // The closed entry went out, and nothing after it: the file was given up midway.
  EXPECT_EQ(out.size(), 30u + 8u + 20u);
  // So with a stored entry of known size: what minizip holds of it stays there.
  out.clear();
  {
    const std::string image = Noise(1000);
    ZipArchive zip([&](std::string_view bytes) { out += bytes; }, UtcTimeOf(0), "test.zip");
    zip.StartStoredEntry("image.png", image.size(), Crc(image));
    zip.Write(image);
  }
  EXPECT_EQ(out.size(), 30u + 9u);
}

// An archive beyond what a zip without its large-file extension holds fails with a message
// that says so, whether by its size, an entry's or its count of entries; one at its limits
// is written whole. Smaller limits stand for the real ones.
TEST(ZipArchive, AnArchiveBeyondItsLimitsFailsAndSaysWhy) {
  const std::vector<Entry> entries = {{"mimetype", "application/epub+zip", false},
                                      {"noise.bin", Noise(5000), true},
                                      {"image.png", Noise(5000), false, true}};
  const std::uint64_t size = Write(entries).first.size();
  const std::string tooLarge = "The book would make test.zip larger than 4 GiB, more than an EPUB may hold";
  const struct {
    const char* what;
    ZipLimits limits;
    std::vector<Entry> entries;
    std::string error;  // empty where it is written
  } cases[] = {
      {"at the limit of bytes", {size, 3}, entries, ""},
      {"a byte beyond it", {size - 1, 3}, entries, tooLarge},
      {"beyond it within a stored entry of known size",
       {size / 2, 3},
       {{"image.png", Noise(size), false, true}},
       "The book would make a file of test.zip larger than 4 GiB, more than an EPUB may hold"},
      {"beyond it by a stored entry of known size, within the entry's limit",
       {5050, 3},
       {entries[0], {"image.png", Noise(5000), false, true}},
       tooLarge},
      {"an entry beyond it that deflates to little",
       {1000, 2},
       {{"text", std::string(1001, 'x'), true}},
       "The book would make a file of test.zip larger than 4 GiB, more than an EPUB may hold"},
      {"an entry beyond the count",
       {size * 2, 2},
       entries,
       "The book would make test.zip hold more than 2 files, more than an EPUB may hold"},
  };
  for (const auto& c : cases) {
    std::string out;
    try {
      ZipArchive zip([&](std::string_view bytes) { out += bytes; }, UtcTimeOf(0), "test.zip", c.limits);
      for (const Entry& entry : c.entries) Add(zip, entry);
      zip.Finish();
      EXPECT_EQ(c.error, "") << c.what;
      EXPECT_EQ(out.size(), size) << c.what;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.error) << c.what;
      EXPECT_LE(out.size(), c.limits.bytes) << c.what << ": nothing beyond the limit is handed on";
    }
  }
}

}  // namespace
}  // namespace folian
