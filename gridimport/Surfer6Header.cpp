/*
 * Converts the 56-byte Surfer 6 header between little-endian bytes and a Surfer6Header. Decoding
 * and encoding walk the same table of offsets and members, so a change of layout is made in one
 * place and holds for both directions. A compile-time check makes sure that the table covers the
 * header.
 */
#include "gridimport/Surfer6Header.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "gridimport/LittleEndian.h"

namespace palvick {

namespace {

using H = Surfer6Header;

// One field of the header: where it lies and which member holds it. The member pointer's
// type gives the field's type and size.
using FieldMember = std::variant<std::array<std::uint8_t, 4> H::*, std::int16_t H::*, double H::*>;

struct Field {
  std::size_t offset;
  FieldMember member;
};

// The whole 56-byte layout, in file order.
constexpr Field kFields[] = {
    {0, &H::tag},  {4, &H::nx},   {6, &H::ny},   {8, &H::xlo},  {16, &H::xhi},
    {24, &H::ylo}, {32, &H::yhi}, {40, &H::zlo}, {48, &H::zhi},
};

template <typename Member>
using FieldType = std::remove_cvref_t<decltype(std::declval<H&>().*std::declval<Member>())>;

constexpr std::size_t FieldSize(const FieldMember& member) {
  return std::visit([](auto pointer) { return sizeof(FieldType<decltype(pointer)>); }, member);
}

// The fields follow one another without gaps and fill the header exactly.
constexpr bool FieldsTileHeader() {
  // The offset at which the next field must start: the 4 bytes of tag put nx at 4, and its 2 bytes
  // put ny at 6. The last field, zhi, ends at 48 + 8 = 56.
  std::size_t next = 0;
  for (const Field& field : kFields) {
    if (field.offset != next) {
      return false;
    }
    next += FieldSize(field.member);
  }
  return next == kSurfer6HeaderSize;
}
static_assert(FieldsTileHeader());

}  // namespace

void DecodeSurfer6Header(std::span<const std::uint8_t> bytes, Surfer6Header& header) {
  for (const Field& field : kFields) {
    std::visit(
        [&](auto pointer) {
          using T = FieldType<decltype(pointer)>;
          // Short input is no error here: a field that does not fit whole leaves its member as it
          // was. From 12 bytes tag, nx and ny are decoded, but xlo, which ends at 16, is not.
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

void EncodeSurfer6Header(const Surfer6Header& header,
                         std::span<std::uint8_t, kSurfer6HeaderSize> bytes) {
  for (const Field& field : kFields) {
    std::visit(
        [&](auto pointer) {
          using T = FieldType<decltype(pointer)>;
          // Numbers are stored in little-endian order; tag is a byte array and is copied as it
          // stands.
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
