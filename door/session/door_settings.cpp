// The door's settings, read from the environment.
#include "door/session/door_settings.h"
#include "platform/text.h"

#include <cstdlib>

namespace {

// The value of a variable, or nullptr when it is unset or empty.
const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string SettingText(const char* name) {
    const char* value = Setting(name);
    // An unset variable becomes an empty string, because a std::string must not be built from a
    // null pointer.
    return value != nullptr ? value : "";
}

}  // namespace

CharsetSetting CharsetSettingFromText(std::string_view text) {
    if (TextSameLetters(text, "cp437")) return CharsetSetting::kCp437;
    if (TextSameLetters(text, "utf8") || TextSameLetters(text, "utf-8"))
        return CharsetSetting::kUtf8;
    // Empty text, "auto" and a misspelt name all end here, so a wrong value raises no error.
    return CharsetSetting::kAuto;
}

DoorSettings DoorSettingsRead() {
    DoorSettings settings;
    settings.console = SettingText("DALK_CONSOLE");
    settings.consoleSocket = SettingText("DALK_CONSOLE_SOCKET");
    settings.charset = CharsetSettingFromText(SettingText("DALK_CHARSET"));
    // Only the exact text "1" counts: "yes" or "true" leaves the shell off.
    settings.shell = SettingText("DALK_SHELL") == "1";
    return settings;
}

std::vector<std::string> DoorSettingsReport() {
    std::vector<std::string> names = {"DALK_LINE",    "DALK_TELNET",         "DALK_CHARSET",
                                      "DALK_CONSOLE", "DALK_CONSOLE_SOCKET", "DALK_SHELL",
                                      "DALK_HTML",    "DALK_BBS_NAME",       "DALK_SYNC"};
    // Adds DALK_COM1 to DALK_COM4, so the report follows kDoorPorts.
    for (int port = 1; port <= kDoorPorts; ++port) {
        names.push_back("DALK_COM" + std::to_string(port));
    }
    std::vector<std::string> lines;
    for (const std::string& name : names) {
        // Setting treats an empty value as absent, so an empty DALK_SHELL is listed as "DALK_SHELL
        // is unset", which is also how DoorSettingsRead acts on it.
        const char* value = Setting(name.c_str());
        lines.push_back(value != nullptr ? name + "=" + value : name + " is unset");
    }
    return lines;
}
