// Replays the telnet fuzz target over its corpus in fuzz/corpus/telnet.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput TelnetFuzzOneInput
#include "fuzz/telnet_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#include "fuzz_corpus.h"

namespace {

TEST(TelnetFuzzCorpus, EveryInputRunsThrough) {
    EXPECT_GT(ReplayFuzzCorpus("telnet", TelnetFuzzOneInput), 0);
}

}  // namespace
