/*
 * Fetches the picture library's table; the cast requires its entry to return a ResultPictures.
 */
#include "picture/png/ResultPicture.h"

#include "platform/files/ModuleLoader.h"

namespace palvick {

const ResultPictures* LoadResultPictures() {
  return static_cast<const ResultPictures*>(ModuleTable(kResultPictureLibrary, kResultPicturesEntry));
}

}  // namespace palvick
