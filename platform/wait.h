// The door's one way of waiting for input: bring the screen up to date, then block until a
// key or a line byte may be there, or the timeout passes. Output to the line is flushed by
// the line layer before it waits. Every waiter gives the next moment that matters to it
// as the timeout (or none): nothing wakes the door on a fixed beat.
#pragma once

#include <cstdint>

// The timeout of a wait that lasts until input comes (or a signal), however long.
constexpr int kWaitForever = -1;

// Returns true when the console or the line's descriptor (-1: none) became readable before
// the timeout (kWaitForever: none). A console with a moment of its own (ConsoleDevice::dueMs)
// ends the wait by then too, returning false.
bool PlatformWaitInput(int lineFd, int timeoutMs);
// The same wait on the keyboard alone, for a wait that does not read the line (bytes
// waiting there would otherwise end every such wait at once).
bool PlatformWaitConsole(int timeoutMs);

// The wait, in milliseconds, for a number of 18.2 Hz ticks (at least one).
int WaitMsForTicks(int32_t ticks);
