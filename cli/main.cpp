// folian-convert: the conversion run of the window, driven from a terminal.
#include <exception>
#include <string>
#include <vector>

#include "Console.h"
#include "ConversionRun.h"
#include "Exceptions.h"

#ifdef _WIN32
#include "Os.h"
#endif

namespace folian::cli {
namespace {

constexpr std::string_view kUsage =
    "Usage: folian-convert BOOK OUTDIR\n"
    "Converts BOOK, a plain-text book in Windows-1251, into WML 1.1 pages in KOI8-R\n"
    "(text0.wml, text1.wml, ...) in the folder OUTDIR, which is created when missing.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when every page was written, 1 when the conversion failed,\n"
    "2 when the command line was wrong.\n";

// The run's host on a terminal: a progress line on stderr when stderr is a terminal.
class TerminalHost final : public ConversionHost {
 public:
  TerminalHost(std::string book, std::string folder) : book_(std::move(book)), folder_(std::move(folder)) {}

  std::string FileName() override { return book_; }
  std::string OutputFolder() override { return folder_; }
  void SetProgressMax(int max) override { max_ = max; }
  void SetProgressPosition(int position) override { position_ = position; }
  void SetBusyVisible(bool visible) override {
    if (!visible && drawn_ >= 0) Write(Stream::Err, "\r\x1b[K");
    drawn_ = -1;
  }
  void RepaintProgress() override { Draw(); }
  void RepaintBusy() override { Draw(); }
  std::string Title() override { return "folian-convert"; }
  void ShowInformation(const std::string& text, const std::string&) override {
    position_ = max_;
    Draw();
    if (drawn_ >= 0) Write(Stream::Err, "\n");
    drawn_ = -1;
    Write(Stream::Out, text + "\n");
  }

 private:
  // Pages done of the total, redrawn only when the bar's filled part changes.
  void Draw() {
    if (!showProgress_ || max_ <= 0) return;
    constexpr int kWidth = 40;
    const int filled = static_cast<int>(static_cast<long long>(position_) * kWidth / max_);
    const int key = filled * 1000 + (position_ == max_);
    if (key == drawn_) return;
    drawn_ = key;
    std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] " +
                       std::to_string(position_) + "/" + std::to_string(max_) + " pages";
    Write(Stream::Err, line);
  }

  std::string book_;
  std::string folder_;
  const bool showProgress_ = IsTerminal(Stream::Err);
  int max_ = 0;
  int position_ = 0;
  int drawn_ = -1;  // what the progress line shows now; -1 when none is drawn
};

int Main(const std::vector<std::string>& args) {
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg == "--help") {
      Write(Stream::Out, kUsage);
      return 0;
    } else if (!optionsEnded && arg == "--version") {
      Write(Stream::Out, "folian-convert " FOLIAN_VERSION "\n");
      return 0;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      Write(Stream::Err, "folian-convert: unknown option " + arg + "\n" + std::string(kUsage));
      return 2;
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.size() != 2) {
    Write(Stream::Err, "folian-convert: expected BOOK and OUTDIR\n" + std::string(kUsage));
    return 2;
  }

  TerminalHost host(operands[0], operands[1]);
  try {
    const int pages = RunConversion(host);
    Write(Stream::Out, std::to_string(pages) + (pages == 1 ? " page" : " pages") + " written to " + operands[1] +
                           "\n");
    return 0;
  } catch (const Exception& e) {
    Write(Stream::Err, "folian-convert: " + e.Message() + "\n");
  } catch (const std::exception& e) {
    Write(Stream::Err, std::string("folian-convert: ") + e.what() + "\n");
  }
  return 1;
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
