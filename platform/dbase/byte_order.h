// Numbers in the files' byte order: little-endian, of 16, 32 and 64 bits.
#pragma once

#include <cstdint>

// Each byte is widened before its shift, since a plain int shifted by 24 would put a byte of 0x80
// or more into the sign bit. The bytes 01 02 00 00 give 0x0201, which is 513.
inline uint32_t LeGet32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t LeGet16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void LePut32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint64_t LeGet64(const uint8_t* p) {
    return static_cast<uint64_t>(LeGet32(p)) | static_cast<uint64_t>(LeGet32(p + 4)) << 32;
}
// The low half goes first, so the eight bytes run from least to most significant, as LeGet64
// expects.
inline void LePut64(uint8_t* p, uint64_t v) {
    LePut32(p, static_cast<uint32_t>(v));
    LePut32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void LePut16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
