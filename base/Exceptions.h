#pragma once
// The program's failure classes. Each carries the message text that the user sees.
#include <exception>
#include <string>
#include <utility>

namespace folian {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

class EFOpenError : public EStreamError {
 public:
  explicit EFOpenError(const std::string& fileName) : EStreamError("Cannot open file " + fileName) {}
};

class EFCreateError : public EStreamError {
 public:
  explicit EFCreateError(const std::string& fileName) : EStreamError("Cannot create file " + fileName) {}
};

class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError("Stream write error") {}
};

}  // namespace folian
