/*
 * Tries a file as a grid and hands back an opened source or null; messages and a caught Exception
 * become the failure text, one per line, so the caller decides whether the user sees them.
 */
#include "airyroot/window/GridOpen.h"

#include "gridimport/GridDetection.h"
#include "platform/Exceptions.h"

namespace palvick {

std::unique_ptr<IGridSource> OpenGridForLook(const std::string& fileName, std::string* failure) {
  RecordedMessages messages;
  std::unique_ptr<IGridSource> source;
  try {
    source = OpenGridSource(fileName, messages);
  } catch (const Exception& error) {
    messages.texts.push_back(error.Message());
  }
  if (source == nullptr && failure != nullptr) {
    failure->clear();
    for (const std::string& text : messages.texts) {
      *failure += (failure->empty() ? "" : "\n") + text;
    }
  }
  return source;
}

bool IsGridFile(const std::string& fileName) { return OpenGridForLook(fileName) != nullptr; }

}  // namespace palvick
