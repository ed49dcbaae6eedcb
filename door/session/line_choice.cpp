// The choice of the caller's line: DALK_LINE, DOOR32.SYS's handle, or the port's own line.
#include "door/session/line_choice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "door/session/door_session.h"
#include "door/session/session_state.h"

std::string gLineSpec;
std::string gLineReason;

namespace {

constexpr int32_t kDefaultRemoteRate = 38400;

bool OpenDescriptor(int32_t fd) {
    return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

bool IsSocket(int32_t fd) {
    struct stat st {};
    return OpenDescriptor(fd) && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != 0 ? value : nullptr;
}

// A remote session on the line: port 1 unless the drop file named one, and a speed.
// Notes for --check each value of the drop file that it replaces (DOOR32.SYS names no port).
void MakeRemote(const std::string& line, const std::string& reason, bool noteChanges = false) {
    gLineSpec = line;
    gLineReason = reason;
    if (gSession.comPort < 1 || gSession.comPort > 4) {
        if (noteChanges) {
            gSessionState.changes.push_back("port " + std::to_string(gSession.comPort) +
                                            " of the drop file taken as COM1: " + reason);
        }
        gSession.comPort = 1;
    }
    if (gSession.baudRate == 0) {
        const bool locked = gSession.lockedRate != 0;
        gSession.baudRate = locked ? gSession.lockedRate : kDefaultRemoteRate;
        if (noteChanges) {
            gSessionState.changes.push_back(
                "speed 0 (local) of the drop file taken as " + std::to_string(gSession.baudRate) +
                (locked ? " (the locked speed): " : " (the speed of a remote line without one): ") +
                reason);
        }
    }
}

}  // namespace

void DoorChooseLine() {
    if (const char* line = Environment("DALK_LINE")) MakeRemote(line, "DALK_LINE is set", true);
}

void DoorLineFromDoor32(int32_t commType, int32_t handle, int32_t baudRate) {
    const std::string fd = "fd:" + std::to_string(handle);
    const std::string h = "handle " + std::to_string(handle);
    gSession.comPort = 0;
    gSession.baudRate = baudRate;
    switch (commType < 0 ? 0 : commType) {
        case 0:
            if (IsSocket(handle)) {
                MakeRemote(fd, "DOOR32.SYS: local comm type, but " + h + " is a socket");
            } else if (!OpenDescriptor(handle) && IsSocket(0)) {
                MakeRemote("stdio", "DOOR32.SYS: local comm type, standard input is a socket");
            } else {
                gSession.baudRate = 0;
                gLineReason = "DOOR32.SYS: local comm type";
            }
            return;
        case 1:
            if (OpenDescriptor(handle) && isatty(handle)) {
                MakeRemote(fd, "DOOR32.SYS: serial, " + h + " is an open terminal");
            } else {
                MakeRemote("", "DOOR32.SYS: serial, " + h + " is no open terminal: port 1");
            }
            return;
        default:
            if (OpenDescriptor(handle) && (handle != 0 || IsSocket(0))) {
                MakeRemote(fd, "DOOR32.SYS: telnet, " + h + " is an open descriptor");
            } else {
                MakeRemote("stdio", "DOOR32.SYS: telnet, " + h +
                                        " is no socket of its own: the caller is on standard I/O");
            }
            return;
    }
}

std::string DoorLineDescription() {
    if (!gLineSpec.empty()) return gLineSpec + " (" + gLineReason + ")";
    const int port = gSession.comPort;
    const std::string why = gLineReason.empty() ? "" : gLineReason + "; ";
    if (port < 1 || port > 4) {
        return "none, a local session (" + why + "port " + std::to_string(port) + ")";
    }
    const std::string name = "DALK_COM" + std::to_string(port);
    if (const char* device = Environment(name.c_str())) {
        return std::string(device) + " (" + why + "port " + std::to_string(port) + ", " + name +
               " is set)";
    }
    return "/dev/ttyS" + std::to_string(port - 1) + " (" + why + "port " + std::to_string(port) +
           ", the default device)";
}

void LineChoiceResetState() {
    gLineSpec.clear();
    gLineReason.clear();
}
