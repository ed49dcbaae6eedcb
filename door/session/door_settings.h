// The door's settings: the DALK_ variables of the environment, read in this one place at
// start-up (DoorSettingsRead, by DoorReadSession) into DoorSession::settings, and listed by
// --check. The caller's line (DALK_LINE, DALK_COMn, DALK_TELNET) is chosen from them by
// line_choice, the list's web page (DALK_HTML, DALK_BBS_NAME) by list_settings, the table's syncs
// (DALK_SYNC) by table_sync_setting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The ports a drop file may name and DALK_COMn may set (COM1 to COM4).
constexpr int kDoorPorts = 4;

// What DALK_CHARSET asks for: cp437, utf8, or auto (the default: the terminal is probed).
enum class CharsetSetting : uint8_t { kAuto, kCp437, kUtf8 };

struct DoorSettings {
    std::string console;        // DALK_CONSOLE: the sysop's console terminal (empty: not named)
    std::string consoleSocket;  // DALK_CONSOLE_SOCKET: the watchers' socket, "off", or empty
    CharsetSetting charset = CharsetSetting::kAuto;  // DALK_CHARSET
    bool shell = false;  // DALK_SHELL=1: the sysop's Alt-D may drop to the shell
};

// Reads a setting's text: "cp437", "utf8" or "utf-8", "auto" (any letter case); anything
// else means auto.
CharsetSetting CharsetSettingFromText(std::string_view text);
// The settings as the environment has them now.
DoorSettings DoorSettingsRead();
// Every DALK_ variable the door reads, as "NAME=value" or "NAME is unset" (for --check).
std::vector<std::string> DoorSettingsReport();
