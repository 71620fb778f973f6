#include "formats/GdalModule.h"

#include "platform/files/ModuleLoader.h"

namespace palvick {

const GdalReaders* LoadGdalReaders() {
  return static_cast<const GdalReaders*>(ModuleTable(kGdalReaderLibrary, kGdalReadersEntry));
}

}  // namespace palvick
