// What the start-up found beside the session record, for --check, and the outcome of each
// of its steps.
#pragma once

#include <string>
#include <vector>

struct SessionStart {
    std::string bbsKind;                 // line 1 of the configuration, upper-cased
    std::vector<std::string> filesRead;  // the drop files found, under their names on disk
    bool askName = true;                 // a local logon asks for the name (not for --check)
    std::vector<std::string> changes;    // drop-file values the line choice replaced, and why
};

// The outcome of a start-up step: empty when it succeeded, else the message the door
// ends with.
struct [[nodiscard]] SessionStatus {
    std::string failure;
    bool ok() const { return failure.empty(); }
};
