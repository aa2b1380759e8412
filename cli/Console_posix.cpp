#include <unistd.h>

#include <cerrno>

#include "Console.h"

namespace folian::cli {
namespace {
int Fd(Stream stream) { return stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO; }
}  // namespace

void Write(Stream stream, std::string_view utf8) {
  while (!utf8.empty()) {
    const ssize_t put = ::write(Fd(stream), utf8.data(), utf8.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    utf8.remove_prefix(static_cast<std::size_t>(put));
  }
}

bool IsTerminal(Stream stream) { return ::isatty(Fd(stream)) == 1; }

}  // namespace folian::cli
