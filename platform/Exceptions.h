// Exceptions of the host platform, carrying its message texts.
//
// Conversion, floating-point and file errors leave a run as these exceptions; whoever
// started the run (the window's error report, the command line's top level) shows
// Message(). Every type derives from Exception, the platform's exception class.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace palvick {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A text that is not a number: "'%s' is not a valid floating point value".
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  static EConvertError InvalidFloat(std::string_view text);
};

class EMathError : public Exception {
 public:
  using Exception::Exception;
};

// "Floating point division by zero"
class EZeroDivide : public EMathError {
 public:
  EZeroDivide();
};

// "Floating point overflow"
class EOverflow : public EMathError {
 public:
  EOverflow();
};

// "Invalid floating point operation"
class EInvalidOp : public EMathError {
 public:
  EInvalidOp();
};

// "Cannot open file \"<full path>\". <system reason>"
class EFOpenError : public Exception {
 public:
  EFOpenError(std::string_view fileName, int errorNumber);
};

}  // namespace palvick
