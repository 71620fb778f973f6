// Fixed binary headers described as tables of fields: each field's offset and the member
// that holds it, whose type gives the field's type and size. One decoder and one encoder
// serve every such header; numbers are little-endian, byte arrays are copied as they are.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>

#include "formats/LittleEndian.h"

namespace palvick {

template <typename Header, typename... Types>
struct HeaderField {
  std::size_t offset;
  std::variant<Types Header::*...> member;
};

template <typename Header, typename Pointer>
using HeaderFieldType =
    std::remove_cvref_t<decltype(std::declval<Header&>().*std::declval<Pointer>())>;

// True when the fields follow one another without gaps and fill size bytes exactly.
template <typename Header, typename... Types, std::size_t N>
constexpr bool FieldsTile(const HeaderField<Header, Types...> (&fields)[N], std::size_t size) {
  std::size_t next = 0;
  for (const auto& field : fields) {
    if (field.offset != next) {
      return false;
    }
    next += std::visit(
        [](auto pointer) { return sizeof(HeaderFieldType<Header, decltype(pointer)>); },
        field.member);
  }
  return next == size;
}

// Decodes the fields that lie wholly within bytes (bytes may be shorter than the header);
// fields beyond keep their values.
template <typename Header, typename... Types, std::size_t N>
void DecodeFields(const HeaderField<Header, Types...> (&fields)[N],
                  std::span<const std::uint8_t> bytes, Header& header) {
  for (const auto& field : fields) {
    std::visit(
        [&](auto pointer) {
          using T = HeaderFieldType<Header, decltype(pointer)>;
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

// Encodes every field into bytes, which the fields fill (see FieldsTile).
template <typename Header, typename... Types, std::size_t N>
void EncodeFields(const HeaderField<Header, Types...> (&fields)[N], const Header& header,
                  std::span<std::uint8_t> bytes) {
  for (const auto& field : fields) {
    std::visit(
        [&](auto pointer) {
          using T = HeaderFieldType<Header, decltype(pointer)>;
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
