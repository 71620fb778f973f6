/*
 * Translates between the 512-byte Geosoft header and its struct, with one table of offsets and
 * members driving both directions, so a layout change made there reaches reading and writing
 * together.
 */
#include "formats/geosoft/GeosoftDosHeader.h"

#include "formats/HeaderFields.h"

namespace palvick {

namespace {

using H = GeosoftDosHeader;

// The whole 512-byte layout, in file order.
constexpr HeaderField<H, std::int32_t, double, std::array<std::uint8_t, 48>,
                      std::array<std::uint8_t, 16>, std::array<std::uint8_t, 324>>
    kFields[] = {
        {0, &H::ES},      {4, &H::SF},      {8, &H::NE},      {12, &H::NV},     {16, &H::KX},
        {20, &H::DE},     {28, &H::DV},     {36, &H::X0},     {44, &H::Y0},     {52, &H::ROT},
        {60, &H::ZBASE},  {68, &H::ZMULT},  {76, &H::LABEL},  {124, &H::MAPNO}, {140, &H::PROJ},
        {144, &H::UNITX}, {148, &H::UNITY}, {152, &H::UNITZ}, {156, &H::NVPTS}, {160, &H::IZMIN},
        {164, &H::IZMAX}, {168, &H::IZMED}, {172, &H::IZMEA}, {176, &H::ZVAR},  {184, &H::PRCS},
        {188, &H::USER},
};
// Each offset is the previous one plus that field's size: LABEL at 76 plus 48 bytes puts MAPNO at
// 124, and USER at 188 plus 324 bytes ends at 512. An entry inserted before ZMULT also shifts the
// index 11 used below.
static_assert(FieldsTile(kFields, kGeosoftDosHeaderSize));
// The reader's part ends where ZMULT ends.
static_assert(kFields[11].offset + sizeof(double) == kGeosoftDosHeaderReadSize);

}  // namespace

void DecodeGeosoftDosHeader(std::span<const std::uint8_t> bytes, GeosoftDosHeader& header) {
  DecodeFields(kFields, bytes, header);
}

// The fixed extent in the span's type holds the output to exactly 512 bytes, whereas the decoder's
// span carries its length at run time.
void EncodeGeosoftDosHeader(const GeosoftDosHeader& header,
                            std::span<std::uint8_t, kGeosoftDosHeaderSize> bytes) {
  EncodeFields(kFields, header, bytes);
}

}  // namespace palvick
