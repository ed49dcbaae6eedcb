// The door's one way of waiting for input: bring the screen up to date, then block until a
// key or a line byte may be there, or the timeout passes. Output to the line is flushed by
// the line layer before it waits.
#pragma once

#include <cstdint>

// The longest a waiting loop sleeps before it looks at the time again.
constexpr int kWaitSliceMs = 250;

// Returns true when the console or the line's descriptor (-1: none) became readable before
// the timeout.
bool PlatformWaitInput(int lineFd, int timeoutMs);
// The same wait on the keyboard alone, for a wait that does not read the line (bytes
// waiting there would otherwise end every such wait at once).
bool PlatformWaitConsole(int timeoutMs);

// The wait, in milliseconds, for a number of 18.2 Hz ticks (at least one), capped at a slice.
int WaitSliceForTicks(int32_t ticks);
