// Copies of rectangles of the local screen, and the multitasker support.
#pragma once

#include <cstdint>

// Copies the screen rectangle (x1,y1)-(x2,y2), from 1, row after row into the buffer.
void DoorSaveScreenArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* buffer);
// Copies a buffer in that layout back into the rectangle.
void DoorRestoreScreenArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* buffer);
// No multitasker to detect on Linux: the kind is 0.
int16_t DoorDetectMultitasker();
// Waits block in poll(), so there is no time slice to give back.
void DoorReleaseTimeSlice();
