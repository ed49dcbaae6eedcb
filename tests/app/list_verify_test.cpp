// dalk --verify's reading of NDX files, held against indexes that other dBase-family
// programs wrote (the reference files beside the repository, read where they are).
#include "app/list_verify.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Set by the build; when it is empty the tests below skip themselves.
const std::string kFixtures = DALK_DBF_FIXTURES;

// Binary mode keeps the index bytes as they are. A file that cannot be opened gives an empty
// string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Reference {
    const char* table;
    const char* index;
    const char* field;
};
const Reference kReferences[] = {
    {"ndx-char.dbf", "ndx-char.ndx", "V1"},
    {"ndx-num.dbf", "ndx-num.ndx", "FIELD1"},
    {"ndx-date.dbf", "ndx-date.ndx", "FIELD1"},
};

TEST(VerifyIndexFile, FindsTheIndexesOfOtherDbasePrograms) {
    if (kFixtures.empty()) GTEST_SKIP() << "the reference dBase files are not beside the tree";
    for (const Reference& r : kReferences) {
        SCOPED_TRACE(r.index);
        std::string table;
        std::vector<std::string> tableFaults;
        // The index is checked against the table's contents, so the table has to be read first.
        // Its own faults are not judged here.
        VerifyTableFile(kFixtures + "/" + r.table, table, tableFaults);
        ASSERT_FALSE(table.empty());
        std::vector<std::string> faults;
        VerifyIndexFile(kFixtures + "/" + r.index, r.field, table, faults);
        EXPECT_TRUE(faults.empty()) << faults.front();
    }
}

TEST(VerifyIndexFile, FindsTheFaultsPlantedInAReferenceIndex) {
    if (kFixtures.empty()) GTEST_SKIP() << "the reference dBase files are not beside the tree";
    std::string table;
    std::vector<std::string> ignored;
    VerifyTableFile(kFixtures + "/ndx-char.dbf", table, ignored);
    const std::string good = Slurp(kFixtures + "/ndx-char.ndx");
    ASSERT_GT(good.size(), 1024u);
    // Each plant overwrites one byte at a file offset. Writing 10 as the first child in block 10
    // makes the root its own child, so the check must notice the repeat rather than go round for
    // ever.
    struct Plant {
        const char* what;
        size_t at;
        char byte;
        const char* fault;
    };
    // The root is block 10; its first entry's child at 10 * 512 + 4.
    const Plant plants[] = {
        {"a root outside the file", 0, 0x7F, "outside the file"},
        {"another key length", 12, 77, "do not fit the field"},
        {"a key count past the block", 10 * 512, 0x40, "more than a block holds"},
        {"a child pointing at the root", 10 * 512 + 4, 10, "reached twice"},
    };
    // mkdtemp writes the final name into this array, so it cannot be a string constant.
    char dir[] = "/tmp/dalk-verify-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/X.NDX";
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.what);
        // A new copy each round keeps the plants from adding up, so exactly one fault can be
        // expected.
        std::string bad = good;
        bad[p.at] = p.byte;
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before it is verified.
        std::ofstream(path, std::ios::binary) << bad;
        std::vector<std::string> faults;
        VerifyIndexFile(path, "V1", table, faults);
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_NE(faults[0].find(p.fault), std::string::npos) << faults[0];
    }
    // The file goes first, since rmdir removes only an empty folder.
    std::remove(path.c_str());
    rmdir(dir);
}

}  // namespace
