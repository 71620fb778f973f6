// Placeholder until the readers land.
#include "gridimport/GeosoftDosHeader.h"

namespace palvick {

void DecodeGeosoftDosHeader(std::span<const std::uint8_t>, GeosoftDosHeader&) {}
void EncodeGeosoftDosHeader(const GeosoftDosHeader&, std::span<std::uint8_t, kGeosoftDosHeaderSize>) {}

}  // namespace palvick
