// The console shared with watchers: the door's socket, and `dalk --watch`.
#pragma once

#include <string>
#include <string_view>

// The socket of a door when DALK_CONSOLE_SOCKET does not name one: dalk-<the configuration
// file's name>-<process id>.sock in the working directory, one for each door there.
std::string DoorDefaultSocket(std::string_view configPath);
// Starts listening for watchers on the console ConsoleOpen chose: always when the door runs
// without a sysop terminal, with one only when DALK_CONSOLE_SOCKET is set; never when it is
// "off". A socket that cannot be made is reported to the sysop and the door goes on.
void DoorShareConsole(std::string_view configPath);
// `dalk --watch SOCKET|NODE-DIRECTORY` (argv[1]); returns the exit code.
int DoorWatch(int argc, char** argv);
