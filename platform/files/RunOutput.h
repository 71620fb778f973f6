// The output file's steps as a run takes them, with the messages a user sees.
#pragma once

#include <string>

#include "platform/Messages.h"
#include "platform/files/OutputFile.h"

namespace palvick {

// Steps both paths share. OpenRunOutput opens the result file, telling the user
// "Error by opening file <name>" when it cannot be opened, and the system's reason as
// its cause ("permission denied"). CommitRunOutput puts it in
// place of the target when written (every block reached the file) and the flush and
// close succeed; otherwise it tells "Error by writing file <name>" and the target stays
// as it was. A run whose cancel was requested is not committed and tells nothing.
bool OpenRunOutput(OutputFile& file, const std::string& outName, IMessages& messages);
bool CommitRunOutput(bool written, OutputFile& file, const std::string& outName,
                     IMessages& messages);

}  // namespace palvick
