// The one global session record.
#include "door/session/door_session.h"

DoorSession gSession;
