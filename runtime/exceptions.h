// The exception family through which every failure of the program is reported.
// Nothing in the program handles them except the outermost error box.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace cv {

// Base of the family. Holds a UTF-8 message shown to the user.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  // The message as the error box shows it, before the box adds its final ".".
  const std::string& Message() const noexcept { return message_; }
  // The class's name as the program's users know it, e.g. "EZeroDivide".
  virtual const char* ClassName() const noexcept { return "Exception"; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A text that is not a number in the accepted form.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  // The conversion error for `text`, quoting it in full.
  static EConvertError NotANumber(std::string_view text);
  const char* ClassName() const noexcept override { return "EConvertError"; }
};

// Base of the three arithmetic faults.
class EMathError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EMathError"; }
};

// Division of a non-zero number by zero.
class EZeroDivide : public EMathError {
 public:
  EZeroDivide();
  const char* ClassName() const noexcept override { return "EZeroDivide"; }
};

// An operation without a result, here 0/0.
class EInvalidOp : public EMathError {
 public:
  EInvalidOp();
  const char* ClassName() const noexcept override { return "EInvalidOp"; }
};

// A value too large for the double it is stored into.
class EOverflow : public EMathError {
 public:
  EOverflow();
  const char* ClassName() const noexcept override { return "EOverflow"; }
};

// A file that could not be written.
class EFCreateError : public Exception {
 public:
  // Names the file and the system's reason.
  EFCreateError(std::string_view path, std::string_view reason);
  const char* ClassName() const noexcept override { return "EFCreateError"; }
};

// A file that could not be read or understood.
class EInOutError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EInOutError"; }
};

// An analysis that cannot give a sound result (too few points, a line that
// does not fall).
class EFitError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EFitError"; }
};

// The message as the error box shows it: a "." is appended when the message is
// not empty and its last byte, unsigned, is greater than '.'.
std::string ErrorBoxText(std::string_view message);

}  // namespace cv
