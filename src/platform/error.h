#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Every failure the suite reports to the operator derives from Error: its text is the message
// shown or printed, whole. Front ends catch Error (and CancelledError before it) rather than
// any exception, so that a fault of the program itself is never worded as a bad file.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Work the operator or a stop signal ended: not a failure, and never shown as one. Front ends
// tell it from a failure by its type.
class CancelledError : public Error {
 public:
  CancelledError() : Error("Cancelled") {}
  explicit CancelledError(const std::string& what) : Error(what) {}
};

}  // namespace platform
