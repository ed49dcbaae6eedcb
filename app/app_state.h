// The listing door's application state: one instance for the run, owned by the program body
// and handed to the actions that need it.
#pragma once

struct AppState {
    bool quitRequested = false;  // ends the main menu loop
    bool exportWritten = false;  // DALK.TXT was written during this run
};
