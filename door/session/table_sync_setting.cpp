/*
 * Turns DALK_SYNC into a TableSync by comparing it with a small table of names; text that matches
 * none of them gives a failure status and leaves out as it was.
 */
#include "door/session/table_sync_setting.h"
#include "platform/text.h"

#include <cstdlib>
#include <string>

SessionStatus TableSyncParse(std::string_view value, TableSync& out) {
    struct Name {
        const char* text;
        TableSync sync;
    };
    static const Name kNames[] = {
        {"full", TableSync::Full}, {"normal", TableSync::Normal}, {"off", TableSync::Off}};
    if (value.empty()) {
        out = TableSync::Full;
        return {};
    }
    for (const Name& n : kNames) {
        if (TextSameLetters(value, n.text)) {
            out = n.sync;
            return {};
        }
    }
    return {"ERROR: DALK_SYNC is \"" + std::string(value) + "\"; it must be full, normal or off!"};
}

SessionStatus TableSyncFromEnvironment(TableSync& out) {
    const char* value = std::getenv("DALK_SYNC");
    // A string_view must not be built from a null pointer, so an unset variable becomes empty
    // text.
    return TableSyncParse(value == nullptr ? std::string_view() : std::string_view(value), out);
}
