/*
 * Makes scratch folders and files for tests, and runs book bytes through the program's readers to
 * give whole strings to compare. The helpers in folian::test go straight to the standard library,
 * while ReadWholeFile and WriteWholeFile use InputFile and FileReplacer. JoinLines and Decode both
 * start from a MemoryReader, and Decode puts a PieceReader over it to shorten the reads.
 */
#include "TestFiles.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "BookText.h"
#include "Exceptions.h"
#include "MemoryReader.h"
#include "Os.h"
#include "PageWriter.h"

namespace fs = std::filesystem;

namespace folian::test {
namespace {

// The char8_t string makes the path take the bytes as UTF-8; a plain std::string would be read in
// the platform's narrow encoding.
fs::path Fs(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0;; ++attempt) {
    const fs::path candidate =
        base / ("folian-test-" + std::to_string(std::random_device{}()) + "-" + std::to_string(counter++));
    // False means the name is taken, so the object adopts, and later deletes, only a folder it
    // made itself.
    if (fs::create_directory(candidate)) {
      path_ = Utf8(candidate);
      return;
    }
    if (attempt > 100) throw std::runtime_error("cannot create a scratch folder");
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Owner rights come back first, as a folder without them could not be emptied. The error code
  // keeps a failed clean-up from throwing out of the destructor.
  fs::permissions(Fs(path_), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(Fs(path_), ignored);
}

std::string TempDir::operator/(const std::string& name) const { return path_ + os::Separator() + name; }

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(Fs(path), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(Fs(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return fs::exists(Fs(path)); }
void MakeFolder(const std::string& path) { fs::create_directory(Fs(path)); }
void HardLink(const std::string& existing, const std::string& link) { fs::create_hard_link(Fs(existing), Fs(link)); }
void Remove(const std::string& path) { fs::remove(Fs(path)); }

std::vector<std::string> List(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Fs(folder)))
    if (entry.path().filename() != Fs(std::string(os::kFolderLockName))) names.push_back(Utf8(entry.path().filename()));
  // directory_iterator promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace folian::test

namespace folian {
namespace os {

std::string ReadWholeFile(const std::string& path) {
  InputFile file(path);
  std::string bytes;
  char buffer[65536];
  while (const std::size_t n = file.Read(buffer, sizeof buffer)) bytes.append(buffer, n);
  return bytes;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  FileReplacer replacer;
  if (const int error = replacer.TryReplace(path, bytes)) throw EFCreateError(path, ErrorText(error));
}

}  // namespace os

os::FileReplacer test::MakeReplacer(bool unnamedFirst) {
  struct Tried {
    explicit Tried(bool on) noexcept { os::testing::TryUnnamedFiles(on); }
    ~Tried() { os::testing::TryUnnamedFiles(true); }
  } tried(unnamedFirst);
  // The replacer is built before `tried` is destroyed, so it sees the requested setting; the
  // destructor then turns the switch back on, even if construction throws.
  return os::FileReplacer();
}

std::string JoinLines(std::string_view bytes) {
  MemoryReader reader(bytes);
  BookText book(reader);
  std::string text(static_cast<std::size_t>(book.Length()), '\0');
  // Cuts the buffer to the count really read, so no padding NULs stay at the end.
  text.resize(book.Read(text.data(), text.size()));
  return text;
}

std::string PagePath(std::string_view folder, int number) { return JoinPath(folder, PageFileName(number)); }

std::string ReadAll(ByteReader& reader, std::size_t chunk) {
  std::string all, buffer(chunk, '\0');
  while (const std::size_t n = reader.Read(buffer.data(), chunk)) all.append(buffer, 0, n);
  return all;
}

std::string Decode(Encoding encoding, std::string_view bytes, std::size_t piece) {
  MemoryReader memory(bytes);
  PieceReader source(memory, piece);
  const auto reader = MakeDecodingReader(encoding, source);
  // With no decoder for the encoding, the bytes come back as they are, still read in pieces.
  return reader ? ReadAll(*reader) : ReadAll(source);
}

std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (const char16_t unit : text) {
    // U+20AC splits into low AC and high 20: AC 20 little-endian, 20 AC big-endian.
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

std::string CrLfLines(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    // "a\r\nb" stays as it is, since the old "\r" is dropped and a new one precedes "\n"; a lone
    // "\r" vanishes.
    if (ch == '\n') out += '\r';
    if (ch != '\r') out += ch;
  }
  return out;
}

}  // namespace folian
