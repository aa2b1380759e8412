// folian-convert: the conversion run of the window, driven from a terminal.
#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Console.h"
#include "ConversionRun.h"
#include "Encodings.h"
#include "Exceptions.h"
#include "Os.h"
#include "PageWriter.h"
#include "Text.h"

namespace folian::cli {
namespace {

constexpr std::size_t kMinPageLength = 64;
constexpr std::size_t kMaxPageLength = 1 << 20;

constexpr std::string_view kUsage =
    "Usage: folian-convert [OPTION]... BOOK OUTDIR\n"
    "       folian-convert [OPTION]... BOOK... OUTDIR\n"
    "Converts BOOK, a plain-text book, into WML 1.1 pages in KOI8-R (text0.wml,\n"
    "text1.wml, ...) in the folder OUTDIR, which is created when missing. With more\n"
    "than one book, each goes into its own subfolder of OUTDIR, named after the book's\n"
    "file name without its extension.\n"
    "\n"
    "  --from ENCODING     the books' encoding: cp1251 (the default), cp866, koi8-r,\n"
    "                      utf-8, or auto (UTF-8 when the book has a UTF-8 byte order\n"
    "                      mark or is valid UTF-8 with a non-ASCII character, else\n"
    "                      cp1251)\n"
    "  --page-length N     book characters per page, from 64 to 1048576 (default 9216)\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Exit status: 0 when every page was written, 1 when a conversion failed,\n"
    "2 when the command line was wrong.\n";

// What --from names; nullopt for auto.
struct EncodingChoice {
  std::optional<Encoding> encoding;
};

std::optional<EncodingChoice> ParseEncoding(std::string_view name) {
  const std::string n = LowerAscii(name);
  if (n == "cp1251" || n == "windows-1251") return EncodingChoice{Encoding::Windows1251};
  if (n == "cp866" || n == "ibm866") return EncodingChoice{Encoding::CP866};
  if (n == "koi8-r" || n == "koi8r") return EncodingChoice{Encoding::KOI8R};
  if (n == "utf-8" || n == "utf8") return EncodingChoice{Encoding::UTF8};
  if (n == "auto") return EncodingChoice{std::nullopt};
  return std::nullopt;
}

std::optional<std::size_t> ParsePageLength(std::string_view text) {
  unsigned long long n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (n < kMinPageLength || n > kMaxPageLength) return std::nullopt;
  return static_cast<std::size_t>(n);
}

// The subfolder of a book in a batch: its file name without the extension, made a
// single harmless folder name. Separators, drive colons and the characters that
// Windows refuses become "_", dots and blanks at the ends go (so "." and ".." cannot
// arise, and Windows would drop trailing ones anyway), an empty name is "book", and a
// Windows device name gets a "_".
std::string BookFolderName(std::string_view bookPath) {
  std::size_t start = bookPath.size();
  while (start > 0 && !os::IsSeparator(bookPath[start - 1]) && !os::IsDriveColon(bookPath, start - 1)) --start;
  std::string_view name = bookPath.substr(start);
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  std::string safe;
  for (const char c : name) {
    const bool refused = static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
    safe += refused ? '_' : c;
  }
  const std::size_t first = safe.find_first_not_of(". ");
  if (first == std::string::npos) return "book";
  safe = safe.substr(first, safe.find_last_not_of(". ") - first + 1);
  // Windows takes these names (with any extension) for devices, not folders.
  const std::string device = LowerAscii(safe.substr(0, safe.find('.')));
  const bool numbered = device.size() == 4 && (device.starts_with("com") || device.starts_with("lpt")) &&
                        device[3] >= '1' && device[3] <= '9';
  if (numbered || device == "con" || device == "prn" || device == "aux" || device == "nul") safe += '_';
  return safe;
}

// The one progress line on stderr, drawn only when stderr is a terminal: pages done of
// the total, and in a batch which book of how many.
class ProgressLine {
 public:
  explicit ProgressLine(int books) : books_(books) {}

  void StartBook(int index) {
    book_ = index;
    max_ = position_ = 0;
  }
  void SetMax(int max) { max_ = max; }
  void SetPosition(int position) { position_ = position; }

  // Redraws when the bar's filled part (or the book) changes.
  void Draw() {
    if (!show_ || (books_ == 1 && max_ <= 0)) return;
    constexpr int kWidth = 40;
    const long long done = static_cast<long long>(book_) * std::max(max_, 1) + (max_ > 0 ? position_ : 0);
    const int filled = static_cast<int>(done * kWidth / (static_cast<long long>(books_) * std::max(max_, 1)));
    const long long key = (static_cast<long long>(book_) * 100 + filled) * 2 + (position_ == max_);
    if (key == drawn_) return;
    drawn_ = key;
    std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] ";
    if (books_ > 1) line += "book " + std::to_string(book_ + 1) + "/" + std::to_string(books_) + ", ";
    line += std::to_string(position_) + "/" + std::to_string(max_) + " pages";
    Write(Stream::Err, line);
    lineWidth_ = line.size() - 1;
  }
  // Takes the line away; blanks rather than an escape sequence, which old consoles print.
  void Clear() {
    if (drawn_ >= 0) {
      std::string blanks(lineWidth_ + 2, ' ');
      blanks.front() = blanks.back() = '\r';
      Write(Stream::Err, blanks);
    }
    drawn_ = -1;
  }
  // Leaves the line as it stands and goes on below it.
  void EndLine() {
    if (drawn_ >= 0) Write(Stream::Err, "\n");
    drawn_ = -1;
  }
  // A message of its own: the progress line makes way and comes back with the next page.
  void Say(Stream stream, const std::string& text) {
    Clear();
    Write(stream, text);
  }

 private:
  const int books_;
  const bool show_ = IsTerminal(Stream::Err);
  int book_ = 0;
  int max_ = 0;
  int position_ = 0;
  std::size_t lineWidth_ = 0;  // characters of the line drawn last
  long long drawn_ = -1;  // what the line shows now; -1 when none is drawn
};

// The run's host on a terminal, for one book. In a batch the progress line stays up
// from book to book and the completion text is said once, at the end.
class TerminalHost final : public ConversionHost {
 public:
  TerminalHost(std::string book, std::string folder, ProgressLine& progress, bool batch)
      : book_(std::move(book)), folder_(std::move(folder)), progress_(progress), batch_(batch) {}

  std::string FileName() override { return book_; }
  std::string OutputFolder() override { return folder_; }
  void SetProgressMax(int max) override { progress_.SetMax(max_ = max); }
  void SetProgressPosition(int position) override { progress_.SetPosition(position); }
  void SetBusyVisible(bool visible) override {
    if (!visible && !batch_) progress_.Clear();
  }
  void RepaintProgress() override { progress_.Draw(); }
  void RepaintBusy() override { progress_.Draw(); }
  std::string Title() override { return "folian-convert"; }
  void ShowInformation(const std::string& text, const std::string&) override {
    progress_.SetPosition(max_);
    progress_.Draw();
    if (batch_) return;
    progress_.EndLine();
    Write(Stream::Out, text + "\n");
  }

 private:
  std::string book_;
  std::string folder_;
  ProgressLine& progress_;
  const bool batch_;
  int max_ = 0;
};

struct Options {
  EncodingChoice from{Encoding::Windows1251};
  std::size_t pageLength = PageLength;
  std::vector<std::string> books;
  std::string outdir;
};

// Converts one book into `folder`; returns its page count, or throws the failure that
// stopped it.
int ConvertBook(const Options& options, const std::string& book, const std::string& folder, ProgressLine& progress,
                bool batch) {
  ConversionOptions run;
  run.pageLength = options.pageLength;
  run.decode = [&](ByteReader& file) {
    Encoding encoding = options.from.encoding.value_or(Encoding::Windows1251);
    if (!options.from.encoding) {
      encoding = DetectEncoding(file);
      progress.Say(Stream::Err, "folian-convert: reading " + book + " as " + std::string(EncodingName(encoding)) + "\n");
    }
    return MakeDecodingReader(encoding, file);
  };
  TerminalHost host(book, folder, progress, batch);
  return RunConversion(host, run);
}

std::string FailureText(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return e.what();
}

std::string PagesWritten(int pages, const std::string& folder) {
  return std::to_string(pages) + (pages == 1 ? " page" : " pages") + " written to " + folder + "\n";
}

int ConvertOne(const Options& options) {
  ProgressLine progress(1);
  const std::string& book = options.books.front();
  try {
    const int pages = ConvertBook(options, book, options.outdir, progress, false);
    Write(Stream::Out, PagesWritten(pages, options.outdir));
    return 0;
  } catch (const std::exception& e) {
    progress.Say(Stream::Err, "folian-convert: " + FailureText(e) + "\n");
  }
  return 1;
}

int ConvertBatch(const Options& options) {
  const int count = static_cast<int>(options.books.size());
  ProgressLine progress(count);
  // The folder text trimmed once; an empty one stays empty, so that every book fails
  // with the page writer's own message rather than landing at the root.
  const std::string outdir(TrimBlanks(options.outdir));
  std::set<std::string> taken;  // subfolder names in use, compared without case
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    const std::string& book = options.books[static_cast<std::size_t>(i)];
    const std::string base = BookFolderName(book);
    std::string name = base;
    for (int n = 2; taken.count(LowerAscii(name)); ++n) name = base + "-" + std::to_string(n);
    taken.insert(LowerAscii(name));
    const std::string folder = outdir.empty() ? std::string() : JoinPath(outdir, name);

    progress.StartBook(i);
    try {
      const int pages = ConvertBook(options, book, folder, progress, true);
      progress.Say(Stream::Out, book + ": " + PagesWritten(pages, folder));
    } catch (const std::exception& e) {
      ++failed;
      progress.Say(Stream::Err, "folian-convert: " + book + ": " + FailureText(e) + "\n");
    }
  }
  progress.Clear();
  if (failed == 0) {
    Write(Stream::Out, std::string(kCompletionText) + "\n");
    return 0;
  }
  Write(Stream::Err, "folian-convert: " + std::to_string(failed) + " of " + std::to_string(count) +
                         " books failed\n");
  return 1;
}

int UsageError(const std::string& what) {
  Write(Stream::Err, "folian-convert: " + what + "\n" + std::string(kUsage));
  return 2;
}

// Whether args[i] is option `name`, as "--name VALUE" or "--name=VALUE"; its value, or
// nullopt when it is missing, goes to `value`.
bool TakeOption(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                std::optional<std::string>& value) {
  const std::string& arg = args[i];
  if (arg == name) {
    value = i + 1 < args.size() ? std::optional<std::string>(args[++i]) : std::nullopt;
    return true;
  }
  if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  return false;
}

int Main(const std::vector<std::string>& args) {
  Options options;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::optional<std::string> value;
    if (optionsEnded) {
      operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      Write(Stream::Out, kUsage);
      return 0;
    } else if (arg == "--version") {
      Write(Stream::Out, "folian-convert " FOLIAN_VERSION "\n");
      return 0;
    } else if (TakeOption(args, i, "--from", value)) {
      if (!value) return UsageError("--from needs an encoding");
      const auto choice = ParseEncoding(*value);
      if (!choice) return UsageError("unknown encoding " + *value + " (cp1251, cp866, koi8-r, utf-8 or auto)");
      options.from = *choice;
    } else if (TakeOption(args, i, "--page-length", value)) {
      if (!value) return UsageError("--page-length needs a number");
      const auto length = ParsePageLength(*value);
      if (!length) return UsageError("--page-length takes a whole number from 64 to 1048576, not " + *value);
      options.pageLength = *length;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option " + arg);
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.size() < 2) return UsageError("expected BOOK and OUTDIR");
  options.outdir = operands.back();
  operands.pop_back();
  options.books = std::move(operands);
  return options.books.size() == 1 ? ConvertOne(options) : ConvertBatch(options);
}

}  // namespace
}  // namespace folian::cli

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(folian::os::Narrow(argv[i]));
  return folian::cli::Main(args);
}
#else
int main(int argc, char** argv) { return folian::cli::Main(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
