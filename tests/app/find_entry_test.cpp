// The find screen: the field key, the start of the text, the boards found through the
// index in the browse layout, its pages, and the rebuild of an index that cannot be used.
#include "app/find_entry.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "app_session.h"

using namespace app_test;

namespace {

constexpr std::string_view kPause = "Press (Enter) to continue:";
constexpr std::string_view kMore = "More (Y/n):";
constexpr std::string_view kRebuilding = "Rebuilding the index, please wait...";
const std::string kHeading =
    "No  Name                    Phone Nr.      Baud   SysOp             Fido\r\n" +
    std::string(79, '-') + "\r\n";

class FindTest : public AppSession {
  protected:
    // The browse line of record n holding board e.
    static std::string LineOf(int n, const BbsEntry& e) {
        std::string number = std::to_string(n);
        return std::string(3 - number.size(), ' ') + number + " " +
               Padded(e.name, 35).substr(0, 23) + " " + Padded(e.phoneNr, 15).substr(0, 14) + " " +
               Padded(e.maxBaud, 5) + "  " + Padded(e.sysop, 30).substr(0, 17) + " " +
               Padded(e.fidoAddr, 12).substr(0, 10) + "\r\n";
    }
    // What the find showed after the line of the typed text, up to the pause prompt.
    std::string Find(std::string_view keys) {
        FakeClearLineOutput();
        EXPECT_EQ(Run("F" + std::string(keys) + " Q"), 0);
        const std::string t = Transcript();
        const size_t typed = t.find("\r\n", t.find("Start of the ")) + 2;
        const size_t to = t.find(kPause, typed);
        EXPECT_NE(to, std::string::npos) << t;
        return to == std::string::npos ? t : t.substr(typed, to - typed);
    }
    std::vector<BbsEntry> boards;
};

// Boards whose names, phones and addresses share starts in different letter cases.
const BbsEntry kMixed[] = {
    {"Dalk Central", "", "Al", "2400", "", "555-0100", "", "2:280/1"},
    {"The Board", "", "Bo", "2400", "", "555-0200", "", "2:280/2"},
    {"dalk north", "", "Cy", "2400", "", "038-1234", "", "1:234/5"},
    {"DALKIA", "", "Di", "2400", "", "555-0101", "", "2:2800/9"},
    {"Dal", "", "Ed", "2400", "", "555", "", "2:28/1"},
};

TEST_F(FindTest, EachFieldFindsItsBoardsInIndexOrderWithTheirRecordNumbers) {
    AddBoards(std::vector<BbsEntry>(std::begin(kMixed), std::end(kMixed)));
    struct Case {
        const char* keys;
        std::vector<int> records;  // in the order shown
    };
    const Case kCases[] = {
        {"NDALK\r", {4, 1, 3}},  // any letter case, in byte order: "DALKIA" < "Dalk" < "dalk"
        {"ndalk \r", {1, 3}},    // the blank is part of the start
        {"Nthe board\r", {2}},     {"P555-01\r", {1, 4}}, {"p555\r", {5, 1, 4, 2}},
        {"F2:28\r", {5, 1, 2, 4}}, {"f2:280/\r", {1, 2}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.keys);
        std::string want = "\r\n" + kHeading;
        for (int n : c.records) want += LineOf(n, kMixed[n - 1]);
        EXPECT_EQ(Find(c.keys), want + "\r\n");
    }
}

TEST_F(FindTest, TheKeyAndTheTextPromptsLeadBackToTheMenuOnEnter) {
    AddBoards({kMixed[0]});
    struct Case {
        const char* keys;
        const char* prompt;  // the last prompt the caller saw
    };
    const Case kCases[] = {
        {"\r", "(ENTER=QUIT): "},
        {"x7\r", "(ENTER=QUIT): "},  // other keys are passed over
        {"N\r", "Start of the name: "},
        {"P\r", "Start of the phone number: "},
        {"F\r", "Start of the FidoNet address: "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.keys);
        FakeClearLineOutput();
        EXPECT_EQ(Run("F" + std::string(c.keys) + "Q"), 0);
        const std::string t = Transcript();
        EXPECT_NE(t.find(c.prompt), std::string::npos) << t;
        EXPECT_EQ(t.find(kPause), std::string::npos) << "no pause: straight back to the menu";
        EXPECT_EQ(CountOf(t, "left]:=->"), 2u);
    }
}

TEST_F(FindTest, NothingFoundSaysSoAndPauses) {
    AddBoards({kMixed[0]});
    EXPECT_EQ(Find("NZebra\r"), "\r\nNo BBS on the list starts with that.\r\n\r\n");
}

// Pages as the browse list pages: 22 boards under the heading, then 24 a page.
TEST_F(FindTest, ManyMatchesPageWithTheMorePromptAndNoStops) {
    for (int i = 1; i <= 50; ++i) boards.push_back(Board(i, "Sysop"));
    AddBoards(boards);
    std::vector<int> order;  // "Board 1", "Board 10" ... in key order
    for (int i = 1; i <= 50; ++i) order.push_back(i);
    std::sort(order.begin(), order.end(), [](int a, int b) {
        return "Board " + std::to_string(a) < "Board " + std::to_string(b);
    });
    std::string erase;
    for (int i = 0; i < 11; ++i) erase += "\b \b";
    std::string want = "\r\n" + kHeading;
    for (size_t k = 0; k < order.size(); ++k) {
        if (k == 22 || k == 46) want += std::string(kMore) + erase;
        want += LineOf(order[k], boards[static_cast<size_t>(order[k] - 1)]);
    }
    EXPECT_EQ(Find("Nboard\ryy"), want + "\r\n");

    const std::string stopped = Find("NBOARD\rn");
    EXPECT_EQ(CountOf(stopped, std::string(kMore)), 1u);
    EXPECT_EQ(stopped.substr(stopped.size() - 13), std::string(kMore) + "\r\n");
    EXPECT_EQ(CountOf(stopped, "Board "), 22u);
}

// Records that another dBase program marked deleted without packing keep their keys in
// the indexes; the find passes over them as the browse does, and a page stays full. (The
// first find may rebuild the indexes, having noticed the other program's write.)
TEST_F(FindTest, RecordsMarkedDeletedAreLeftOut) {
    for (int i = 1; i <= 30; ++i) boards.push_back(Board(i, "Sysop"));
    AddBoards(boards);
    const auto markDeleted = [this](const std::vector<int>& records) {
        ASSERT_TRUE(OpenBbsTable(table, DbfAccess::Write));
        for (int n : records) {
            ASSERT_EQ(GetRec(table, n), DbfStatus::Ok);
            ASSERT_EQ(DeleteRec(table.dbf), DbfStatus::Ok);
        }
        ASSERT_EQ(CloseBbsTable(table), DbfStatus::Ok);
    };
    // Key order of "Board 1" ... "Board 30": 1, 10..19, 2, 20..29, 3, 30, 4 ... 9.
    markDeleted({1, 12, 2, 25, 9});
    std::vector<int> live;
    for (int i = 1; i <= 30; ++i) live.push_back(i);
    std::sort(live.begin(), live.end(), [](int a, int b) {
        return "Board " + std::to_string(a) < "Board " + std::to_string(b);
    });
    std::erase_if(live, [](int n) { return n == 1 || n == 12 || n == 2 || n == 25 || n == 9; });

    struct Case {
        const char* keys;
        std::vector<int> records;  // what the first page shows, in order
    };
    const Case kCases[] = {
        {"NBoard 1\r", {10, 11, 13, 14, 15, 16, 17, 18, 19}},
        {"P555-2\r", {20, 21, 22, 23, 24, 26, 27, 28, 29}},
        {"F2:9/\r", {}},  // its only board is deleted
        // 25 live boards: the first page still holds 22 of them.
        {"Nboard\rn", std::vector<int>(live.begin(), live.begin() + 22)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.keys);
        const std::string shown = Find(c.keys);
        if (c.records.empty()) {
            EXPECT_NE(shown.find("\r\nNo BBS on the list starts with that.\r\n"), std::string::npos)
                << shown;
            EXPECT_EQ(CountOf(shown, "Board "), 0u) << shown;
            continue;
        }
        std::string lines;
        for (int n : c.records) lines += LineOf(n, boards[static_cast<size_t>(n - 1)]);
        EXPECT_NE(shown.find(kHeading + lines), std::string::npos) << shown;
        EXPECT_EQ(CountOf(shown, "Board "), c.records.size()) << shown;
    }
    // The next page goes on after the last board shown, still without the deleted ones.
    const std::string both = Find("Nboard\ry");
    std::string rest;
    for (size_t k = 22; k < live.size(); ++k) {
        rest += LineOf(live[k], boards[static_cast<size_t>(live[k] - 1)]);
    }
    EXPECT_NE(both.find(rest + "\r\n"), std::string::npos) << both;
    EXPECT_EQ(CountOf(both, "Board "), live.size());
}

// An index that is missing, or that another program left behind the table, is rebuilt
// before the find, and the caller is told why he waits.
TEST_F(FindTest, AMissingOrStaleIndexIsRebuiltFirstAndTheScreenSaysSo) {
    AddBoards(std::vector<BbsEntry>(std::begin(kMixed), std::end(kMixed)));
    struct Case {
        const char* what;
        void (*spoil)(BbsTable&);
        const char* keys;
        std::vector<int> records;
    };
    const Case kCases[] = {
        {"NAME.NDX removed",
         [](BbsTable&) { ASSERT_EQ(unlink("NAME.NDX"), 0); },
         "Ndalk\r",
         {4, 1, 3}},
        {"a board appended without its keys",
         [](BbsTable& t) {
             ASSERT_TRUE(OpenBbsTable(t, DbfAccess::Write));
             EXPECT_EQ(WriteBbsEntry(t, {"Dalkon", "", "Fy", "2400", "", "555-01", "", "2:280/3"}),
                       DbfStatus::Ok);
             EXPECT_EQ(AppendRec(t), DbfStatus::Ok);
             EXPECT_EQ(CloseBbsTable(t), DbfStatus::Ok);
         },
         "P555-01\r",
         {6, 1, 4}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        c.spoil(table);
        const std::vector<BbsEntry> now = Boards();
        const std::string shown = Find(c.keys);
        EXPECT_EQ(shown.rfind(std::string(kRebuilding) + "\r\n", 0), 0u) << shown;
        std::string lines;
        for (int n : c.records) lines += LineOf(n, now[static_cast<size_t>(n - 1)]);
        EXPECT_NE(shown.find(kHeading + lines + "\r\n"), std::string::npos) << shown;
        // Rebuilt once: the next find uses the index as it is.
        EXPECT_EQ(Find(c.keys).find(kRebuilding), std::string::npos);
    }
}

}  // namespace
