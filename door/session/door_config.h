// The command line and the door configuration file.
#pragma once

#include <string_view>

#include "door/session/door_session.h"
#include "door/session/drop_file.h"
#include "door/session/session_state.h"

// A BBS kind: the keyword of configuration line 1 and the reader of its drop file.
struct BbsKind {
    const char* keyword;
    const char* dropFile;
    SessionStatus (*read)(DropRead& read);
};
// The kind whose keyword is exactly the text (already upper-cased), or nullptr.
const BbsKind* DoorFindBbsKind(std::string_view keyword);

// Reads the configuration file named by parameter 1, then takes the local logon ("/L")
// or reads the drop file of the configured kind, filling the session.
SessionStatus DoorReadConfig(int argc, char** argv, DoorSession& session, SessionStart& start);
// Parameter 2 as the non-standard interrupt line (a text that is no number counts as 0);
// a failure when it lies outside 0 to 15.
SessionStatus DoorReadIrqParameter(int argc, char** argv, DoorSession& session);
