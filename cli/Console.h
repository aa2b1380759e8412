#pragma once
// Text output of the command line: UTF-8 bytes on POSIX and into files and pipes,
// and wide text into a Windows console so that Russian shows correctly there.
#include <string_view>

namespace folian::cli {

enum class Stream { Out, Err };

// Writes all of `utf8`. A failure on stdout (a full disk, a closed pipe, a stream that
// was closed at start) is kept for OutputError; one on stderr has nowhere to be told.
void Write(Stream stream, std::string_view utf8);
bool IsTerminal(Stream stream);
// The width of the terminal that stderr shows on, in columns; 0 where it is none or
// does not say.
int TerminalColumns();
// The system's error code of the first failed write to stdout; 0 when none failed.
int OutputError() noexcept;

}  // namespace folian::cli
