// The settings of the list's outside copies, read at start-up: DALK_HTML, the web page the
// door rewrites after every change, and DALK_BBS_NAME, the board's name that page shows.
#pragma once

#include "door/session/door_session.h"

void DoorReadListSettings(DoorSession& session);
