// Little-endian fields of binary files, decoded and encoded by offset.
//
// Every binary layout of the system is read and written field by field through these
// two helpers, whatever the host's byte order; no struct is ever laid over file bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace palvick {

template <typename T>
concept LittleEndianField = std::is_arithmetic_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 ||
                                                        sizeof(T) == 4 || sizeof(T) == 8);

template <LittleEndianField T>
T LoadLE(std::span<const std::uint8_t> bytes, std::size_t offset) {
  using Bits = std::conditional_t<
      sizeof(T) == 1, std::uint8_t,
      std::conditional_t<sizeof(T) == 2, std::uint16_t,
                         std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
  Bits bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // One load: the byte loop below is not always fused into one, and grid readers
    // decode millions of elements through here.
    std::memcpy(&bits, bytes.data() + offset, sizeof(T));
  } else {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      bits |= static_cast<Bits>(static_cast<Bits>(bytes[offset + i]) << (8 * i));
    }
  }
  return std::bit_cast<T>(bits);
}

template <LittleEndianField T>
void StoreLE(std::span<std::uint8_t> bytes, std::size_t offset, T value) {
  using Bits = std::conditional_t<
      sizeof(T) == 1, std::uint8_t,
      std::conditional_t<sizeof(T) == 2, std::uint16_t,
                         std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
  const Bits bits = std::bit_cast<Bits>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
}

}  // namespace palvick
