// The renderer the console had before its own: ncursesw drawing the changed cells, kept here
// only as the baseline the console's drawing costs are measured against.
#pragma once

#include <cstdint>

// Starts ncursesw on an output descriptor (a packet socket keeps its writes apart) with an
// 80 x 25 screen, UTF-8 glyphs and 16 colours; false when it cannot start.
bool OldRendererOpen(int outFd, int inFd);
// Draws the cells that changed since the last drawing (all of them when redrawAll).
void OldRendererPresent(const uint8_t* cells, bool redrawAll);
void OldRendererClose();
