// Screen copies move exact cell rectangles between the screen and a buffer.
#include "door/screen/screen_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_platform.h"
#include "platform/console.h"

namespace {

class ScreenCopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeInstall();
        // Neighbouring cells get different letters and attributes, so a copy that is off by a cell
        // or a row shows up. The attribute wraps in its byte: at column 80, row 25 the sum is 265
        // and 9 is stored.
        for (int y = 1; y <= 25; ++y) {
            for (int x = 1; x <= 80; ++x) {
                ConsoleCell(x, y)[0] = static_cast<uint8_t>('A' + (x + y) % 26);
                ConsoleCell(x, y)[1] = static_cast<uint8_t>(x * 3 + y);
            }
        }
    }
};

TEST_F(ScreenCopyTest, RectanglesCopyRowAfterRowWithoutGaps) {
    struct Rect {
        int16_t x1, y1, x2, y2;
        // Two bytes per cell, character and attribute: columns 3 to 6 and rows 2 to 4 are 4 * 3 *
        // 2 = 24.
        size_t bytes;
    };
    const Rect kRects[] = {
        {5, 7, 5, 7, 2}, {1, 1, 80, 25, 4000}, {3, 2, 6, 4, 24}, {1, 7, 80, 10, 640}};
    for (const Rect& r : kRects) {
        SCOPED_TRACE(r.bytes);
        // The two extra bytes are a guard that must still hold 0xEE after the copy.
        std::vector<uint8_t> buffer(r.bytes + 2, 0xEE);
        DoorSaveScreenArea(r.x1, r.y1, r.x2, r.y2, buffer.data());
        EXPECT_EQ(buffer[r.bytes], 0xEE) << "copy ran past the rectangle";
        size_t at = 0;
        for (int y = r.y1; y <= r.y2; ++y) {
            // The position runs on across rows, which is what proves there are no gaps.
            for (int x = r.x1; x <= r.x2; ++x, at += 2) {
                ASSERT_EQ(buffer[at], ConsoleCell(x, y)[0]);
                ASSERT_EQ(buffer[at + 1], ConsoleCell(x, y)[1]);
            }
        }
    }
}

TEST_F(ScreenCopyTest, RestoreGivesBackTheSavedScreenAndTouchesNothingElse) {
    std::vector<uint8_t> whole(4000);
    DoorSaveScreenArea(1, 1, 80, 25, whole.data());
    std::vector<uint8_t> strip(2 * 80 * 4);
    DoorSaveScreenArea(1, 7, 80, 10, strip.data());
    ConsoleClearWindow();
    // Rows 7 to 10 go back to rows 1 to 4. The buffer holds cells but no position.
    DoorRestoreScreenArea(1, 1, 80, 4, strip.data());
    // A full row takes 160 bytes, so the saved row 7 starts at 6 * 160 in the whole copy.
    EXPECT_EQ(ConsoleCell(1, 1)[0], whole[6 * 160]);
    EXPECT_EQ(ConsoleCell(80, 4)[1], whole[9 * 160 + 159]);
    // Row 5 is the first below the restored strip and must still be blank from the clearing.
    EXPECT_EQ(ConsoleCell(1, 5)[0], ' ');
    DoorRestoreScreenArea(1, 1, 80, 25, whole.data());
    EXPECT_EQ(0, std::memcmp(gScreen.cells, whole.data(), 4000));
}

TEST(Multitasker, NoneOnLinux) {
    EXPECT_EQ(DoorDetectMultitasker(), 0);
    DoorReleaseTimeSlice();
}

}  // namespace
