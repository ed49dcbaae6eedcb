// The listing door's application state: one instance for the run, owned by the program body
// and handed to the actions that need it.
#pragma once

#include <cstdint>

struct AppState {
    uint16_t visitingSysopLevel = 0;  // the level that may add, edit and delete
    bool quitRequested = false;       // ends the main menu loop
    bool exportWritten = false;       // DALK.TXT was written during this run
};
