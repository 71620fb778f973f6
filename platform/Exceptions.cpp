/*
 * Builds the message texts of the platform's conversion, arithmetic and file errors. The
 * arithmetic texts are fixed, while the other two include the offending text or file.
 */
#include "platform/Exceptions.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace palvick {

EConvertError EConvertError::InvalidFloat(std::string_view text) {
  std::string message = "'";
  message += text;
  message += "' is not a valid floating point value";
  return EConvertError(std::move(message));
}

EZeroDivide::EZeroDivide() : EMathError("Floating point division by zero") {}
EOverflow::EOverflow() : EMathError("Floating point overflow") {}
EInvalidOp::EInvalidOp() : EMathError("Invalid floating point operation") {}

namespace {

// The message names the file by its full path, as the user would find it.
std::string FullPath(std::string_view fileName) {
  // With an error code, a path that cannot be made absolute is reported here without a filesystem
  // exception replacing the file error; the name is then shown as given.
  std::error_code error;
  const std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::path(std::string(fileName)), error);
  return error ? std::string(fileName) : absolute.string();
}

}  // namespace

EFOpenError::EFOpenError(std::string_view fileName, int errorNumber)
    : Exception("Cannot open file \"" + FullPath(fileName) + "\". " +
                std::strerror(errorNumber)) {}

}  // namespace palvick
