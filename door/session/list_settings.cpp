// The settings of the list's outside copies.
#include "door/session/list_settings.h"

#include <cstdlib>

void DoorReadListSettings(DoorSession& session) {
    const char* page = std::getenv("DALK_HTML");
    session.htmlPage = page != nullptr ? page : "";
    const char* name = std::getenv("DALK_BBS_NAME");
    session.bbsName = name != nullptr ? name : "";
}
