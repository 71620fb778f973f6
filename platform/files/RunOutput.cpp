#include "platform/files/RunOutput.h"

namespace palvick {

bool OpenRunOutput(OutputFile& file, const std::string& outName, IMessages& messages) {
  const FileOutcome opened = file.Open(outName);
  if (!opened) {
    TellCannotOpen(outName, opened, messages);
    return false;
  }
  return true;
}

bool CommitRunOutput(bool written, OutputFile& file, const std::string& outName,
                     IMessages& messages) {
  // A run stopped on request ends without a word; the file goes with its owner.
  if (messages.CancelRequested()) {
    return false;
  }
  // A stop asked for while the data are synced is honoured too, up to the rename.
  // Once the file is in place the run has completed, whatever arrives later.
  if (written && file.Commit([&messages] { return messages.CancelRequested(); })) {
    return true;
  }
  if (!messages.CancelRequested()) {
    messages.ShowMessage("Error by writing file " + outName);
  }
  return false;
}

}  // namespace palvick
