#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ConversionRun.h"
#include "TestFiles.h"

namespace folian {
namespace {

using test::TempDir;

struct Result {
  int code;
  std::string out, err;
};

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Result Convert(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = Quote(FOLIAN_CONVERT);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " >" + Quote(dir / "stdout") + " 2>" + Quote(dir / "stderr") + " </dev/null";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadBytes(dir / "stdout"), test::ReadBytes(dir / "stderr")};
}

// The same run, driven by a host of the test's own, as the window drives it.
class QuietHost : public ConversionHost {
 public:
  QuietHost(std::string file, std::string folder) : file_(std::move(file)), folder_(std::move(folder)) {}
  std::string FileName() override { return file_; }
  std::string OutputFolder() override { return folder_; }
  void SetProgressMax(int) override {}
  void SetProgressPosition(int) override {}
  void SetBusyVisible(bool) override {}
  void RepaintProgress() override {}
  void RepaintBusy() override {}
  std::string Title() override { return "Folian"; }
  void ShowInformation(const std::string&, const std::string&) override {}

 private:
  std::string file_, folder_;
};

TEST(CommandLine, WritesTheSamePagesAsTheRun) {
  TempDir dir;
  std::string book;
  for (int i = 0; book.size() < 30000; ++i)
    book += "\xD1\xF2\xF0\xEE\xEA\xE0 " + std::to_string(i) + " \xAB&<$\xBB\x95\n";  // «Строка N &<$»•
  test::WriteBytes(dir / "book.txt", book);

  const Result result = Convert(dir, {dir / "book.txt", dir / "cli out"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "Конвертация завершена\n4 pages written to " + dir / "cli out" + "\n");
  EXPECT_EQ(result.err, "") << "no progress line when stderr is not a terminal";

  QuietHost host(dir / "book.txt", dir / "run out");
  ASSERT_EQ(RunConversion(host), 4);
  const std::vector<std::string> pages = test::List(dir / "run out");
  ASSERT_EQ(test::List(dir / "cli out"), pages);
  for (const std::string& page : pages)
    EXPECT_EQ(test::ReadBytes(dir / "cli out/" + page), test::ReadBytes(dir / "run out/" + page)) << page;
}

TEST(CommandLine, ExitCodesAndMessages) {
  TempDir dir;
  test::WriteBytes(dir / "book.txt", "text");
  test::WriteBytes(dir / "file", "");
  struct {
    std::vector<std::string> args;
    int code;
    std::string err;  // the start of what stderr says
  } cases[] = {
      {{}, 2, "folian-convert: expected BOOK and OUTDIR\nUsage: folian-convert BOOK OUTDIR\n"},
      {{dir / "book.txt"}, 2, "folian-convert: expected BOOK and OUTDIR\n"},
      {{"a", "b", "c"}, 2, "folian-convert: expected BOOK and OUTDIR\n"},
      {{"--frobnicate", "a", "b"}, 2, "folian-convert: unknown option --frobnicate\n"},
      {{dir / "missing.txt", dir / "out"}, 1, "folian-convert: Cannot open file " + dir / "missing.txt" + "\n"},
      {{dir / "book.txt", "  "}, 1, "folian-convert: Unable to create directory\n"},
      {{dir / "book.txt", dir / "file/out"}, 1,
       "folian-convert: Cannot create file " + dir / "file/out" + "/text0.wml\n"},
  };
  for (const auto& c : cases) {
    const Result result = Convert(dir, c.args);
    EXPECT_EQ(result.code, c.code) << result.err;
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(result.out, "") << "nothing on stdout after a failure";
  }
  EXPECT_FALSE(test::Exists(dir / "out"));
}

TEST(CommandLine, HelpAndVersion) {
  TempDir dir;
  const Result help = Convert(dir, {"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("Usage: folian-convert BOOK OUTDIR\n", 0), 0u);
  const Result version = Convert(dir, {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("folian-convert 1.", 0), 0u);
  const Result dashes = Convert(dir, {"--", "--help", dir / "out"});
  EXPECT_EQ(dashes.code, 1) << "after -- every argument is a name";
  EXPECT_EQ(dashes.err, "folian-convert: Cannot open file --help\n");
}

}  // namespace
}  // namespace folian
