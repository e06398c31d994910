// Little-endian numbers in byte buffers, as the dupe history files store them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace histsweep {

// Each cast keeps the low eight bits: 0x1234 is stored as 34 12. Going byte by byte, `at` needs no
// alignment.
inline void encodeUint16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void encodeUint32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
  at[2] = static_cast<std::uint8_t>(value >> 16);
  at[3] = static_cast<std::uint8_t>(value >> 24);
}

// The bytes are promoted to int, which holds the largest result, 0xFFFF.
inline std::uint16_t decodeUint16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

// Widening comes before the shift: as an int, a top byte of 0x80 or more would reach the sign bit.
inline std::uint32_t decodeUint32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

}  // namespace histsweep
