/*
 * Converts the 512-byte Geosoft DOS header between its little-endian bytes and a GeosoftDosHeader.
 * One table pairs file offsets with members, and the decoder and the encoder both walk it, so they
 * share a single layout. Compile-time checks keep that table free of gaps and overlaps and tie it
 * to the two header sizes. No state is kept between calls.
 */
#include "gridimport/GeosoftDosHeader.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "gridimport/LittleEndian.h"

namespace palvick {

namespace {

using H = GeosoftDosHeader;

// One field of the header: where it lies and which member holds it. The member pointer's
// type gives the field's type and size.
using FieldMember =
    std::variant<std::int32_t H::*, double H::*, std::array<std::uint8_t, 48> H::*,
                 std::array<std::uint8_t, 16> H::*, std::array<std::uint8_t, 324> H::*>;

struct Field {
  std::size_t offset;
  FieldMember member;
};

// The whole 512-byte layout, in file order.
constexpr Field kFields[] = {
    {0, &H::ES},      {4, &H::SF},      {8, &H::NE},      {12, &H::NV},     {16, &H::KX},
    {20, &H::DE},     {28, &H::DV},     {36, &H::X0},     {44, &H::Y0},     {52, &H::ROT},
    {60, &H::ZBASE},  {68, &H::ZMULT},  {76, &H::LABEL},  {124, &H::MAPNO}, {140, &H::PROJ},
    {144, &H::UNITX}, {148, &H::UNITY}, {152, &H::UNITZ}, {156, &H::NVPTS}, {160, &H::IZMIN},
    {164, &H::IZMAX}, {168, &H::IZMED}, {172, &H::IZMEA}, {176, &H::ZVAR},  {184, &H::PRCS},
    {188, &H::USER},
};

// The member access yields a reference to the field, so the reference has to be stripped to get
// the plain type that LoadLE and StoreLE take.
template <typename Member>
using FieldType = std::remove_cvref_t<decltype(std::declval<H&>().*std::declval<Member>())>;

constexpr std::size_t FieldSize(const FieldMember& member) {
  return std::visit([](auto pointer) { return sizeof(FieldType<decltype(pointer)>); }, member);
}

// The fields follow one another without gaps and fill the header exactly, and the reader's
// part ends where ZMULT ends.
constexpr bool FieldsTileHeader() {
  std::size_t next = 0;
  for (const Field& field : kFields) {
    if (field.offset != next) {
      return false;
    }
    next += FieldSize(field.member);
  }
  return next == kGeosoftDosHeaderSize;
}
static_assert(FieldsTileHeader());
// Index 11 is ZMULT, which ends at 68 + 8 = 76. A field added before it shifts the index, so this
// line has to change with the table.
static_assert(kFields[11].offset + sizeof(double) == kGeosoftDosHeaderReadSize);

}  // namespace

void DecodeGeosoftDosHeader(std::span<const std::uint8_t> bytes, GeosoftDosHeader& header) {
  for (const Field& field : kFields) {
    std::visit(
        [&](auto pointer) {
          using T = FieldType<decltype(pointer)>;
          // A field that does not fit whole is skipped and its member keeps the value it had. With
          // 76 bytes ZMULT is still decoded, while LABEL, which would end at 76 + 48 = 124, is
          // not.
          if (field.offset + sizeof(T) > bytes.size()) {
            return;
          }
          if constexpr (std::is_arithmetic_v<T>) {
            header.*pointer = LoadLE<T>(bytes, field.offset);
          } else {
            const auto source = bytes.subspan(field.offset, sizeof(T));
            std::copy(source.begin(), source.end(), (header.*pointer).begin());
          }
        },
        field.member);
  }
}

// The fixed extent of the span guarantees room for the whole header, so no field needs a length
// test as in decoding. As the table has no gaps, every byte is written.
void EncodeGeosoftDosHeader(const GeosoftDosHeader& header,
                            std::span<std::uint8_t, kGeosoftDosHeaderSize> bytes) {
  for (const Field& field : kFields) {
    std::visit(
        [&](auto pointer) {
          using T = FieldType<decltype(pointer)>;
          if constexpr (std::is_arithmetic_v<T>) {
            StoreLE<T>(bytes, field.offset, header.*pointer);
          } else {
            const T& source = header.*pointer;
            std::copy(source.begin(), source.end(), bytes.begin() + field.offset);
          }
        },
        field.member);
  }
}

}  // namespace palvick
