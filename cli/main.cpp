// folian-convert: the run of the window (Batch.h), driven from a terminal, in any page
// format, for one book or a batch: the arguments parsed, the run reported, its end told.
#include <string>
#include <vector>

#include "Batch.h"
#include "CommandLine.h"
#include "Console.h"
#include "Os.h"
#include "ProgressLine.h"
#include "StopNote.h"
#include "TerminalHost.h"
#include "Text.h"

namespace folian::cli {
namespace {

int Run(const Command& command) {
  switch (command.action) {
    case Action::Help: Write(Stream::Out, UsageText()); return 0;
    case Action::Version: Write(Stream::Out, "folian-convert " FOLIAN_VERSION "\n"); return 0;
    case Action::UsageError:
      Write(Stream::Err, "folian-convert: " + command.error + "\n" + std::string(kTryHelp) + "\n");
      return 2;
    case Action::Convert: break;
  }
  const Options& options = command.options;
  os::EndCleanlyOnStop(SayStopped);
  RunOptions run = RunOptionsOf(options);
  run.pagesNamed = &PagesNamedForStops();
  ProgressLine progress(static_cast<int>(options.books.size()));
  TerminalHost host(options, progress);
  const BatchOutcome outcome = RunBatch(host, options.books, run);
  if (outcome.books == 1) return outcome.failed == 0 ? 0 : 1;
  progress.Clear();
  if (outcome.failed == 0 && outcome.indexed) {
    Write(Stream::Out, std::string(kCompletionText) + "\n");
    return 0;
  }
  if (outcome.failed > 0)
    Write(Stream::Err, "folian-convert: " + std::to_string(outcome.failed) + " of " + std::to_string(outcome.books) +
                           " books failed\n");
  return 1;
}

int Main(const std::vector<std::string>& args) {
  // Before any file is opened: no file may take the number of a closed standard stream.
  os::MakeStandardStreamsValid();
  const int code = Run(ParseCommandLine(args));
  // What stdout was to carry (the summary, the help) is lost: said, as a failure.
  if (const int error = OutputError()) {
    Write(Stream::Err, "folian-convert: write error: " + os::ErrorText(error) + "\n");
    return code == 0 ? 1 : code;
  }
  return code;
}

}  // namespace
}  // namespace folian::cli

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(folian::Narrow(argv[i]));
  return folian::cli::Main(args);
}
#else
int main(int argc, char** argv) { return folian::cli::Main(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
