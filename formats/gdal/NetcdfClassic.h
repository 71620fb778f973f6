// The size a netCDF classic file (CDF-1, CDF-2 and CDF-5) must have to hold its variables.
//
// The netCDF library reads a classic file cut short as zeros without an error, so a grid
// whose end is missing would be read as a grid of zeros. The header says where every
// variable begins and how large it is, which is enough to tell a cut file. netCDF-4 files
// (HDF5) check their own length and are not looked at here.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/ByteSource.h"

namespace palvick {

// What a file's netCDF classic header says before the library reads it.
struct NetcdfClassicHeader {
  enum class Verdict {
    kNotClassic,    // not a classic file (no magic number of one): the library decides
    kMalformed,     // a field no classic header may hold (problem says which)
    kClaimsBeyond,  // fields claiming more than the file holds (a name, values, a list)
    kSized,         // a header followed to its end: requiredSize holds its variables
  };
  Verdict verdict = Verdict::kNotClassic;
  // The smallest file size that holds every variable's values (kSized); UINT64_MAX when
  // it does not fit in 64 bits.
  std::uint64_t requiredSize = 0;
  std::string problem;  // kMalformed: "an attribute of type 12, which no classic format has"
};

// The header of bytes followed field by field to its end. The library allocates what a
// field claims before it learns that the file is too short, and reads on from a field it
// does not know, so every header that is not followed to its end here is refused.
NetcdfClassicHeader CheckNetcdfClassicHeader(const IByteSource& bytes);

}  // namespace palvick
