// Text and file helpers of the door's start-up and the drop-file readers.
#include "door/session/door_helpers.h"

#include "platform/files.h"
#include "platform/text.h"

std::string DoorUpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = TextUpper(c);
    return out;
}

bool DoorFileExists(std::string_view name) {
    return !name.empty() && FilesWritableFile(FilesDosToUnix(name));
}
