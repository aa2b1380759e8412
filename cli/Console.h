#pragma once
// Text output of the command line: UTF-8 bytes on POSIX and into files and pipes,
// and wide text into a Windows console so that Russian shows correctly there.
#include <string_view>

namespace folian::cli {

enum class Stream { Out, Err };

void Write(Stream stream, std::string_view utf8);
bool IsTerminal(Stream stream);

}  // namespace folian::cli
