#pragma once
// The program's failure classes. Each carries the message text that the user sees.
#include <exception>
#include <string>
#include <system_error>
#include <utility>

namespace folian {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message, std::string detail = {})
      : message_(std::move(message)), detail_(std::move(detail)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  // Where known, what the message leaves out: the file and the system's reason
  // ("out/text3.wml: No space left on device"). The command line shows it after the
  // message; the window shows the message alone.
  const std::string& Detail() const noexcept { return detail_; }

 private:
  std::string message_;
  std::string detail_;
};

class EStreamError : public Exception {
 public:
  explicit EStreamError(std::string message, std::string detail = {}, int systemError = 0)
      : Exception(std::move(message), std::move(detail)), systemError_(systemError) {}
  // The system's error code behind the failure (errno, GetLastError()) where one is
  // known, else 0: a full disk or a lack of file handles can be told from other causes.
  int SystemError() const noexcept { return systemError_; }

 private:
  int systemError_;
};

class EFOpenError : public EStreamError {
 public:
  explicit EFOpenError(const std::string& fileName, std::string reason = {})
      : EStreamError("Cannot open file " + fileName, std::move(reason)) {}
};

class EFCreateError : public EStreamError {
 public:
  explicit EFCreateError(const std::string& fileName, std::string reason = {}, int systemError = 0)
      : EStreamError("Cannot create file " + fileName, std::move(reason), systemError) {}
};

class EWriteError : public EStreamError {
 public:
  explicit EWriteError(std::string detail = {}, int systemError = 0)
      : EStreamError("Stream write error", std::move(detail), systemError) {}
};

// A book whose file changed while the run read it (cut short, or a zero byte written
// into it): the pages from its two readings would not fit together.
class EBookChanged : public EStreamError {
 public:
  explicit EBookChanged(const std::string& fileName, std::string reason = {})
      : EStreamError("The book " + fileName + " changed while it was read", std::move(reason)) {}
};

// A book that the run refuses to read: a FIFO, a device or a socket, which could
// block the run for ever or never end.
class ENotRegularBook : public EStreamError {
 public:
  ENotRegularBook(const std::string& fileName, const std::string& kind)
      : EStreamError("The book " + fileName + " is " + kind + ", not a regular file") {}
};

// Something other than a page file stands where a page is to be written; it is left
// as it is, and nothing is written through it.
class EPageInTheWay : public EStreamError {
 public:
  EPageInTheWay(const std::string& pagePath, const std::string& kind)
      : EStreamError("Cannot write the page " + pagePath + ": " + kind + " stands in its place") {}
};

// Another run (of this program, or of its twin on the other platform beside it) is
// writing into the folder: its files and this run's would mix.
class EFolderBusy : public Exception {
 public:
  explicit EFolderBusy(const std::string& folder) : Exception("another run is writing into " + folder) {}
};

// Something other than a file stands at the name of a folder's lock; nothing is opened
// through it.
class ELockInTheWay : public EStreamError {
 public:
  ELockInTheWay(const std::string& lockPath, const std::string& kind)
      : EStreamError("Cannot lock the folder's file " + lockPath + ": " + kind + " stands in its place") {}
};

// The book itself stands where a page is to be written.
class EBookWouldBeOverwritten : public Exception {
 public:
  EBookWouldBeOverwritten(const std::string& fileName, const std::string& folder)
      : Exception("The book " + fileName + " is among the pages to be written to " + folder +
                  "; it would be overwritten") {}
};

// Starts a thread (std::thread, std::jthread) with `args`; where the system gives none (no
// memory for its stack, a limit on processes) throws Exception "Cannot start a thread"
// with the system's reason, not the library's bare error.
template <class Thread, class... Args>
Thread StartThread(Args&&... args) {
  try {
    return Thread(std::forward<Args>(args)...);
  } catch (const std::system_error& e) {
    throw Exception("Cannot start a thread", e.code().message());
  }
}

}  // namespace folian
