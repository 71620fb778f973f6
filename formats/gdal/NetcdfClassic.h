// The size a netCDF classic file (CDF-1, CDF-2 and CDF-5) must have to hold its variables.
//
// The netCDF library reads a classic file cut short as zeros without an error, so a grid
// whose end is missing would be read as a grid of zeros. The header says where every
// variable begins and how large it is, which is enough to tell a cut file. netCDF-4 files
// (HDF5) check their own length and are not looked at here.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/files/ByteSource.h"

namespace palvick {

// The smallest file size that holds every variable's values; nullopt when the bytes are
// not a netCDF classic file or its header cannot be followed (an unknown type: the library
// then decides). A header whose fields claim more than the file holds, and a size that
// does not fit in 64 bits, give UINT64_MAX.
std::optional<std::uint64_t> NetcdfClassicRequiredSize(const IByteSource& bytes);

}  // namespace palvick
