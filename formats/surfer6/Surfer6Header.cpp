/*
 * Turns the 56 header bytes into a Surfer6Header and back; both directions pass the same kFields
 * table, so a changed offset or type applies to reading and writing alike.
 */
#include "formats/surfer6/Surfer6Header.h"

#include "formats/HeaderFields.h"

namespace palvick {

namespace {

using H = Surfer6Header;

// The whole 56-byte layout, in file order.
constexpr HeaderField<H, std::array<std::uint8_t, 4>, std::int16_t, double> kFields[] = {
    {0, &H::tag},  {4, &H::nx},   {6, &H::ny},   {8, &H::xlo},  {16, &H::xhi},
    {24, &H::ylo}, {32, &H::yhi}, {40, &H::zlo}, {48, &H::zhi},
};
// The sizes add up as 4 tag bytes + 2 * 2 for the counts + 6 * 8 for the doubles = 56.
static_assert(FieldsTile(kFields, kSurfer6HeaderSize));

}  // namespace

void DecodeSurfer6Header(std::span<const std::uint8_t> bytes, Surfer6Header& header) {
  DecodeFields(kFields, bytes, header);
}

void EncodeSurfer6Header(const Surfer6Header& header,
                         std::span<std::uint8_t, kSurfer6HeaderSize> bytes) {
  EncodeFields(kFields, header, bytes);
}

}  // namespace palvick
