// Screen copies on the cell buffer, and the multitasker support of Linux (none needed).
#include "door/screen/screen_copy.h"

#include <cstring>

#include "platform/console.h"

// Copies rectangles between the console's cells and a buffer of two bytes per cell without gaps,
// which the caller must provide in full: 4000 bytes for 80 by 25.
void DoorSaveScreenArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* buffer) {
    const int rowBytes = (x2 - x1 + 1) * 2;
    for (int y = y1; y <= y2; ++y) {
        std::memcpy(buffer, ConsoleCell(x1, y), rowBytes);
        buffer += rowBytes;
    }
}

// The rectangle must be as wide as the saved one, or the rows shift.
void DoorRestoreScreenArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* buffer) {
    const int rowBytes = (x2 - x1 + 1) * 2;
    for (int y = y1; y <= y2; ++y) {
        std::memcpy(ConsoleCell(x1, y), buffer, rowBytes);
        buffer += rowBytes;
    }
}

int16_t DoorDetectMultitasker() {
    return 0;
}

void DoorReleaseTimeSlice() {}
