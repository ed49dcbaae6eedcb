// Replays the drop-file fuzz target over its corpus in fuzz/corpus/dropfile, so that every
// input the fuzzer kept (and every fault it found) runs in each test pass.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define LLVMFuzzerTestOneInput DropFileFuzzOneInput
#include "fuzz/dropfile_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#include "fake_platform.h"

namespace {

TEST(DropFileFuzzCorpus, EveryInputRunsThrough) {
    FakeInstall();
    const std::string dir = std::string(DALK_SOURCE_DIR) + "/fuzz/corpus/dropfile";
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    int inputs = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(e->d_name);
        EXPECT_EQ(DropFileFuzzOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                  0);
        ++inputs;
    }
    closedir(d);
    EXPECT_GT(inputs, 0);
    FakeInstall();
}

}  // namespace
