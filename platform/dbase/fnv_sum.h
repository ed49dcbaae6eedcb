// The checksum of the engine's own bytes in its files (an index's state, the table's header
// as last seen, the undo file): 32-bit FNV-1a, which can be continued over a second range.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kFnvStart = 2166136261u;

inline uint32_t FnvSum(const uint8_t* data, size_t size, uint32_t sum = kFnvStart) {
    for (size_t i = 0; i < size; ++i) sum = (sum ^ data[i]) * 16777619u;
    return sum;
}
