// Replays a fuzz target over its corpus folder, so that every input the fuzzer kept (and
// every fault it found) runs in each test pass.
#pragma once

#include <cstddef>
#include <cstdint>

// Runs the target on every file of fuzz/corpus/<name>; returns how many ran. Each input
// must give 0, reported per file.
int ReplayFuzzCorpus(const char* name, int (*target)(const uint8_t* data, size_t size));
