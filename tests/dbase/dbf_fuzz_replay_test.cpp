// Replays the DBF fuzz target over its corpus in fuzz/corpus/dbf.
#include <gtest/gtest.h>

#define LLVMFuzzerTestOneInput DbfFuzzOneInput
#include "fuzz/dbf_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#include "fuzz_corpus.h"

namespace {

TEST(DbfFuzzCorpus, EveryInputRunsThrough) {
    EXPECT_GT(ReplayFuzzCorpus("dbf", DbfFuzzOneInput), 0);
}

}  // namespace
