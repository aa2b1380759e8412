// Runs a command and prints its wall time in seconds and its own peak resident memory
// in KiB: measure [--show-stderr] COMMAND [ARG]... A small launcher, so that the peak is
// the command's and not that of a large parent (Linux carries the parent's peak into a
// child across fork and exec). Exits 1 when the command fails.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  int first = 1;
  bool showStderr = false;
  if (argc > 1 && std::strcmp(argv[1], "--show-stderr") == 0) {
    showStderr = true;
    ++first;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: measure [--show-stderr] COMMAND [ARG]...\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    if (!showStderr) ::dup2(null, 2);
    ::execvp(argv[first], argv + first);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return 1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f %ld\n", seconds, usage.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
