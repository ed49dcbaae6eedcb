// The sysop's console shared with watchers on a Unix socket: the door listens, a watcher
// (`dalk --watch`) attaches from a terminal of its own, sees every drawing of the console
// and, while it holds the keyboard, types as the local keyboard would.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/share_wire.h"

// The outcome of starting or attaching: empty when it worked, else why not.
struct [[nodiscard]] ShareStatus {
    std::string failure;
    bool ok() const { return failure.empty(); }
};

// The key that ends a watch and leaves the door as it is (Ctrl-]).
constexpr unsigned char kWatchDetachKey = 0x1D;
// The most watchers a door serves at once; the first one attached holds the keyboard.
constexpr size_t kShareMaxWatchers = 4;

// The console share, done by the platform (Linux: platform/linux/console_share.cpp and
// console_watch.cpp) and installed by PlatformInstall.
struct ConsoleShare {
    std::string (*defaultName)(std::string_view base);
    void (*clearGone)(std::string_view base);
    ShareStatus (*listen)(const std::string& path);
    void (*describeWith)(ShareAbout (*describe)());
    size_t (*watchers)();
    int (*runShell)();
    void (*stop)();
    int (*watch)(const std::string& path, std::string& message);
};
extern ConsoleShare gConsoleShare;

// The name of this door's socket in its node directory: dalk-<base>-<process id>.sock, so
// that every door of a directory has its own.
inline std::string ConsoleShareDefaultName(std::string_view base) {
    return gConsoleShare.defaultName(base);
}
// Removes the sockets dalk-<base>-*.sock of the working directory that are this user's and
// that nobody listens on any more (doors that were killed left them).
inline void ConsoleShareClearGone(std::string_view base) {
    gConsoleShare.clearGone(base);
}
// Listens on path (created with mode 0600; a stale socket or a symbolic link there is
// replaced, never followed; a live door's socket is left alone) and puts the share in front
// of gConsole. Only a peer of the door's own user, or root, is served.
inline ShareStatus ConsoleShareListen(const std::string& path) {
    return gConsoleShare.listen(path);
}
// What a connection is told of who is on, asked at each connection.
inline void ConsoleShareDescribeWith(ShareAbout (*describe)()) {
    gConsoleShare.describeWith(describe);
}
// How many watchers are attached.
inline size_t ConsoleShareWatchers() {
    return gConsoleShare.watchers();
}
// Runs the command interpreter in the terminal of the watcher that holds the keyboard (in
// the watcher's own directory) and waits until it ends; -1 when no watcher holds the keyboard.
inline int ConsoleShareRunShell() {
    return gConsoleShare.runShell();
}
// Stops listening, tells the watchers the door ended and removes the socket.
inline void ConsoleShareStop() {
    gConsoleShare.stop();
}

// The watcher: attaches to the door's socket, or to the one door of a node directory (with
// several it lists them), and shows the console on this terminal until the detach key, the
// end of the terminal or the end of the door. It attaches only to a door it can trust
// (share_trust.h), runs the shell only when its own Alt-D asked for it, and draws only the
// screen's cells. Returns the exit code; a failure sets message.
inline int ConsoleWatch(const std::string& path, std::string& message) {
    return gConsoleShare.watch(path, message);
}
