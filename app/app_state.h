// The listing door's application state: one instance for the run, owned by the program body.
#pragma once

#include <cstdint>

struct AppState {
    uint16_t visitingSysopLevel = 0;  // the level that may add, edit and delete
    bool quitRequested = false;       // ends the main menu loop
    bool exportWritten = false;       // DALK.TXT was written during this run
};
extern AppState gApp;

// Puts the application state back to that of a freshly started program.
void AppResetState();
