// The start-up's own state beside the session record: what --check reports and the
// guard that lets the shutdown run once.
#pragma once

#include <string>
#include <vector>

struct SessionState {
    bool shutdownDone = false;
    bool checkOnly = false;              // --check: no name prompt, failures to standard output
    std::string bbsKind;                 // line 1 of the configuration, upper-cased
    std::vector<std::string> filesRead;  // the drop files found, under their names on disk
    std::vector<std::string> changes;    // drop-file values the line choice replaced, and why
};
extern SessionState gSessionState;

// Forgets the start-up's state and the line choice (tests run many start-ups).
void SessionResetState();
