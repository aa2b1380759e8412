/*
 * Sends the bytes unchanged to stdout or stderr with write, unbuffered, and keeps the first stdout
 * failure for OutputError.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "Console.h"
#include "Os.h"

namespace folian::cli {
namespace {
int Fd(Stream stream) { return stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO; }
int outputError = 0;
}  // namespace

void Write(Stream stream, std::string_view utf8) {
  const bool out = stream == Stream::Out;
  // A stdout closed at start holds the null device now; what goes there is lost.
  if (out && os::StandardStreamWasClosed(STDOUT_FILENO) && !utf8.empty()) {
    if (outputError == 0) outputError = EBADF;
    return;
  }
  // write may take fewer bytes than asked, so the loop drops those taken and offers the rest;
  // after EINTR it retries with the same bytes.
  while (!utf8.empty()) {
    const ssize_t put = ::write(Fd(stream), utf8.data(), utf8.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A result of 0 sets no errno; ENOSPC keeps the stored code from being 0, which means no
      // failure.
      if (out && outputError == 0) outputError = put < 0 ? errno : ENOSPC;
      return;
    }
    utf8.remove_prefix(static_cast<std::size_t>(put));
  }
}

int OutputError() noexcept { return outputError; }

bool IsTerminal(Stream stream) { return ::isatty(Fd(stream)) == 1; }

int TerminalColumns() {
  struct winsize size {};
  return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace folian::cli
