// Replays the NDX fuzz target over its corpus in fuzz/corpus/ndx.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput NdxFuzzOneInput
#include "fuzz/ndx_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#include "fuzz_corpus.h"

namespace {

TEST(NdxFuzzCorpus, EveryInputRunsThrough) {
    EXPECT_GT(ReplayFuzzCorpus("ndx", NdxFuzzOneInput), 0);
}

}  // namespace
