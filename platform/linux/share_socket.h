// What the door's and the watcher's sides of the console share both need of its Unix
// sockets: their names, a connection to one, and the users named in messages about them.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// A door's socket is named kShareSocketPrefix + the config's base + "-" + pid + suffix.
constexpr std::string_view kShareSocketPrefix = "dalk-";
constexpr std::string_view kShareSocketSuffix = ".sock";

// True when the file name has a share socket's form.
bool LinuxIsShareSocketName(std::string_view name, std::string_view base = {});

// A new socket connected to the Unix socket at path: its descriptor, or -1 with errno set
// (ENAMETOOLONG when the path does not fit a socket address, ECONNREFUSED when nobody
// listens there, EAGAIN when a door listens but its queue of connections is full). It never
// waits for the door.
int LinuxShareConnect(const std::string& path);

// The user's name, or "uid N" when the system knows no name for it.
std::string LinuxUserNameOf(uid_t uid);
