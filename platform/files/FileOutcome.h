// What opening a file came to: done, or why not, as the system said it. The steps that
// open a run's input grid and its output file return it, so that the command line and the
// window say why a file could not be opened without asking the file system again or
// reading it back out of a message.
#pragma once

#include <string>

#include "platform/Messages.h"

namespace palvick {

struct FileOutcome {
  enum class Code {
    kDone,
    kSystem,   // the system refused; error holds its errno
    kRefused,  // refused by a rule of ours (no name, a file nobody may write, not a file)
  };
  Code code = Code::kDone;
  int error = 0;     // errno for kSystem
  std::string text;  // why, in lower case as a line of its own: "permission denied"

  bool Done() const { return code == Code::kDone; }
  explicit operator bool() const { return Done(); }

  static FileOutcome Success() { return {}; }
  // The system's reason for error (an errno): "no such file or directory".
  static FileOutcome OfErrno(int error);
  static FileOutcome Refused(std::string why);
};

// Tells "Error by opening file <name>", the fixed text a user knows, and the outcome's
// reason as its cause when there is one.
void TellCannotOpen(const std::string& name, const FileOutcome& outcome, IMessages& messages);

}  // namespace palvick
