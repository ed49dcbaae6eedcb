// Replays a fuzz corpus folder through a fuzz target.
#include "fuzz_corpus.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Feeds each file of the corpus folder whole to the target and expects 0 back. A folder that
// cannot be opened fails the test and counts as no inputs.
int ReplayFuzzCorpus(const char* name, int (*target)(const uint8_t* data, size_t size)) {
    const std::string dir = std::string(DALK_SOURCE_DIR) + "/fuzz/corpus/" + name;
    DIR* d = opendir(dir.c_str());
    EXPECT_NE(d, nullptr) << dir;
    if (d == nullptr) return 0;
    int inputs = 0;
    while (dirent* e = readdir(d)) {
        // Skips the folder's own . and .. entries, and hidden files with them.
        if (e->d_name[0] == '.') continue;
        std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        // Adds the file's name to failures reported from inside the target.
        SCOPED_TRACE(e->d_name);
        EXPECT_EQ(target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        ++inputs;
    }
    closedir(d);
    return inputs;
}
