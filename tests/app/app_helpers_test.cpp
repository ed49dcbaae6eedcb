// The shared helpers: trimming, centring, erasing, the pause and the file test.
#include "app/app_helpers.h"

#include <sys/stat.h>

#include "app_session.h"

using namespace app_test;

namespace {

// Pins down the exact output and limits of small helpers that the screens build on. The text
// functions are called directly, while the ones that write to the caller or look at files run
// inside an AppSession and are judged by its transcript or scratch directory.
TEST(TrimSpaces, RemovesOnlyBlanksAtBothEnds) {
    const struct {
        const char* in;
        const char* out;
    } kCases[] = {
        {"", ""},
        {"   ", ""},
        {"  Joe  ", "Joe"},
        {"Joe Caller", "Joe Caller"},
        {"\tJoe\t", "\tJoe\t"},
        {" \tJoe ", "\tJoe"},
        {"a  b", "a  b"},
    };
    for (const auto& c : kCases) EXPECT_EQ(TrimSpaces(c.in), c.out) << '"' << c.in << '"';
}

// The margin is (81 - length) / 2 rounded down: 38 characters give 21 blanks, 79 give 1, and 80
// give none.
TEST(CenterText, PutsHalfOfWhatIsLeftOfEightyOneInFront) {
    EXPECT_EQ(CenterText("PRESS <ENTER> ON A BLANK LINE TO QUIT!"),
              std::string(21, ' ') + "PRESS <ENTER> ON A BLANK LINE TO QUIT!");
    EXPECT_EQ(CenterText(""), std::string(40, ' '));
    EXPECT_EQ(CenterText(std::string(79, 'x')), " " + std::string(79, 'x'));
    EXPECT_EQ(CenterText(std::string(80, 'x')), std::string(80, 'x'));
}

class HelperSession : public AppSession {};

TEST_F(HelperSession, EraseCharsWritesBackspaceSpaceBackspaceNTimes) {
    for (int n : {-3, 0, 1, 5}) {
        FakeClearLineOutput();
        EraseChars(n);
        std::string want;
        // Runs no times for -3 and 0, so nothing at all may be written for them.
        for (int i = 0; i < n; ++i) want += "\b \b";
        EXPECT_EQ(Transcript(), want) << n;
    }
}

TEST_F(HelperSession, PauseForKeyTakesAnyKeyAndErasesExactlyItsPrompt) {
    for (const char* key : {"\r", "x", "\x1b"}) {
        FakeClearLineOutput();
        FakeKeys(key);
        EXPECT_EQ(FakeRunUntilExit([] { PauseForKey(); }), -1);
        std::string erase;
        // The prompt is 26 characters long. One erase fewer would leave its first letter on the
        // screen, and one more would eat into what stood before it.
        for (int i = 0; i < 26; ++i) erase += "\b \b";
        EXPECT_EQ(Transcript(), "Press (Enter) to continue:" + erase);
    }
}

TEST_F(HelperSession, FileExistsFindsFilesAndDirectoriesInAnyLetterCase) {
    // Name and case differ on purpose from the lookups below, which must also work where the file
    // system itself tells the cases apart.
    WriteBytes("dalk.dbf", Bytes{1});
    ASSERT_EQ(mkdir("SUBDIR", 0755), 0);
    EXPECT_TRUE(FileExists("DALK.DBF"));
    EXPECT_TRUE(FileExists("dalk.dbf"));
    EXPECT_TRUE(FileExists("SubDir"));
    EXPECT_FALSE(FileExists("DALK.TXT"));
}

}  // namespace
