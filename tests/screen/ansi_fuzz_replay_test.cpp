// Replays the ANSI interpreter's fuzz target over its corpus in fuzz/corpus/ansi.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput AnsiFuzzOneInput
#include "fuzz/ansi_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#include "fake_platform.h"
#include "fuzz_corpus.h"

namespace {

TEST(AnsiFuzzCorpus, EveryInputRunsThrough) {
    FakeInstall();
    EXPECT_GT(ReplayFuzzCorpus("ansi", AnsiFuzzOneInput), 0);
}

}  // namespace
