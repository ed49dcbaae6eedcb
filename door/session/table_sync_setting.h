// DALK_SYNC: how many syncs a change of the list pays (platform/table_files.h).
#pragma once

#include <string_view>

#include "door/session/session_state.h"
#include "platform/table_files.h"

// Reads a value of DALK_SYNC: full, normal or off in any letter case; an empty or missing
// value is full. Anything else is a start-up failure that names the three.
SessionStatus TableSyncParse(std::string_view value, TableSync& out);
// Reads DALK_SYNC from the environment into out.
SessionStatus TableSyncFromEnvironment(TableSync& out);
