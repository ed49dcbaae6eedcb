// Replays the drop-file fuzz target over its corpus in fuzz/corpus/dropfile.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput DropFileFuzzOneInput
#include "fuzz/dropfile_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#include "fake_platform.h"
#include "fuzz_corpus.h"

namespace {

TEST(DropFileFuzzCorpus, EveryInputRunsThrough) {
    FakeInstall();
    EXPECT_GT(ReplayFuzzCorpus("dropfile", DropFileFuzzOneInput), 0);
    FakeInstall();
}

}  // namespace
