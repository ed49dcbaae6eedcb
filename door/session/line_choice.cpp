// The choice of the caller's line.
#include "door/session/line_choice.h"

#include <cstdlib>
#include <string_view>

#include "platform/line_open.h"

namespace {

constexpr int32_t kDefaultRemoteRate = 38400;
// Equals kDoorPorts in door_settings.h but is a separate constant: change both together, or the
// report and the line choice cover different ports.
constexpr int kPorts = 4;

const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != 0 ? value : nullptr;
}

// DoorTelnetDescription recognises a DOOR32.SYS telnet session by this prefix of lineReason, so
// each telnet reason must begin with it.
constexpr std::string_view kDoor32Telnet = "DOOR32.SYS: telnet";

// What DALK_TELNET says: 1 on, 0 off, anything else nothing.
bool TelnetSetTo(std::string_view value) {
    const char* telnet = Environment("DALK_TELNET");
    return telnet != nullptr && std::string_view(telnet) == value;
}

// The line with DALK_TELNET=1 taken into account.
LineSetting WithTelnetSetting(LineSetting line) {
    // This can only switch telnet on; DALK_TELNET=0 does not clear a flag the line already has.
    if (TelnetSetTo("1")) line.telnet = true;
    return line;
}

std::string PortSetting(int port) {
    return "DALK_COM" + std::to_string(port);
}

// A remote session on the line: port 1 unless the drop file named one, and a speed.
// Notes for --check each value of the drop file that it replaces (in `changes`, when given).
void MakeRemote(DoorSession& s, const std::string& line, const std::string& reason,
                std::vector<std::string>* changes = nullptr) {
    s.line = LineSettingParse(line);
    s.lineReason = reason;
    if (s.comPort < 1 || s.comPort > kPorts) {
        if (changes != nullptr) {
            changes->push_back("port " + std::to_string(s.comPort) +
                               " of the drop file taken as COM1: " + reason);
        }
        s.comPort = 1;
    }
    // Speed 0 would make DoorCallerOnLineOf report a local session. With lockedRate 57600 the
    // speed becomes 57600, with lockedRate 0 it becomes 38400; a drop-file speed of 9600 stays
    // 9600 even when a rate is locked.
    if (s.baudRate == 0) {
        const bool locked = s.lockedRate != 0;
        s.baudRate = locked ? s.lockedRate : kDefaultRemoteRate;
        if (changes != nullptr) {
            changes->push_back(
                "speed 0 (local) of the drop file taken as " + std::to_string(s.baudRate) +
                (locked ? " (the locked speed): " : " (the speed of a remote line without one): ") +
                reason);
        }
    }
}

}  // namespace

void DoorChooseLine(DoorSession& session, std::vector<std::string>* changes) {
    // DoorReadConfig calls this after the drop-file reader, so DALK_LINE also replaces a line,
    // reason and telnet flag set by DoorLineFromDoor32.
    if (const char* line = Environment("DALK_LINE")) {
        MakeRemote(session, line, "DALK_LINE is set", changes);
    }
}

void DoorLineFromDoor32(DoorSession& s, int32_t commType, int32_t handle, int32_t baudRate) {
    const std::string fd = "fd:" + std::to_string(handle);
    const std::string h = "handle " + std::to_string(handle);
    // Port 0 is out of range, so each MakeRemote below turns it into 1, while the local branch
    // keeps 0, for which DoorPortLine gives no line.
    s.comPort = 0;
    s.baudRate = baudRate;
    // A negative comm type counts as local; 2 and everything above it goes to the telnet branch.
    switch (commType < 0 ? 0 : commType) {
        case 0:
            if (LineDescriptorIsSocket(handle)) {
                MakeRemote(s, fd, "DOOR32.SYS: local comm type, but " + h + " is a socket");
            } else if (!LineDescriptorOpen(handle) && LineDescriptorIsSocket(0)) {
                // Standard input is considered only when the handle itself is not open, so an open
                // handle that is no socket still means a local session.
                MakeRemote(s, "stdio", "DOOR32.SYS: local comm type, standard input is a socket");
            } else {
                // Drops the file's speed stored above, since a value other than 0 would mean a
                // caller on the line.
                s.baudRate = 0;
                s.lineReason = "DOOR32.SYS: local comm type";
            }
            return;
        case 1:
            if (LineDescriptorIsTerminal(handle)) {
                MakeRemote(s, fd, "DOOR32.SYS: serial, " + h + " is an open terminal");
            } else {
                MakeRemote(s, "", "DOOR32.SYS: serial, " + h + " is no open terminal: port 1");
            }
            return;
        default:
            // Descriptor 0 is standard input and usually open anyway, so handle 0 counts only when
            // it is a socket. An open handle 5 gives "fd:5"; handle 0 on a terminal gives "stdio".
            if (LineDescriptorOpen(handle) && (handle != 0 || LineDescriptorIsSocket(0))) {
                MakeRemote(s, fd, std::string(kDoor32Telnet) + ", " + h + " is an open descriptor");
            } else {
                MakeRemote(s, "stdio",
                           std::string(kDoor32Telnet) + ", " + h +
                               " is no socket of its own: the caller is on standard I/O");
            }
            // The BBS hands over its telnet connection: the caller's client sends telnet
            // commands and CR NUL for Enter.
            s.line.telnet = !TelnetSetTo("0");
            return;
    }
}

LineSetting DoorPortLine(int port) {
    if (port < 1 || port > kPorts) return LineSetting{};
    const std::string name = PortSetting(port);
    if (const char* named = Environment(name.c_str()))
        return WithTelnetSetting(LineSettingParse(named));
    // Ports count from 1 and the devices from 0: port 1 is /dev/ttyS0, port 4 is /dev/ttyS3.
    return WithTelnetSetting(LineSettingParse("/dev/ttyS" + std::to_string(port - 1)));
}

LineSetting DoorSessionLine(const DoorSession& session) {
    // A line chosen by name wins over the port. DALK_TELNET=1 is applied here and not stored, so
    // code that reads session.line directly does not see it.
    if (session.line.kind != LineSettingKind::None) return WithTelnetSetting(session.line);
    return DoorPortLine(session.comPort);
}

bool DoorLineNamed(const DoorSession& session) {
    if (session.line.kind != LineSettingKind::None) return true;
    const int port = session.comPort;
    return port >= 1 && port <= kPorts && Environment(PortSetting(port).c_str()) != nullptr;
}

std::string DoorLineDescription(const DoorSession& session) {
    // The order of cases mirrors DoorSessionLine and DoorPortLine; change them together, or the
    // text names another line than the one opened.
    if (session.line.kind != LineSettingKind::None) {
        return session.line.text + " (" + session.lineReason + ")";
    }
    const int port = session.comPort;
    const std::string why = session.lineReason.empty() ? "" : session.lineReason + "; ";
    if (port < 1 || port > kPorts) {
        return "none, a local session (" + why + "port " + std::to_string(port) + ")";
    }
    const std::string name = PortSetting(port);
    if (const char* device = Environment(name.c_str())) {
        return std::string(device) + " (" + why + "port " + std::to_string(port) + ", " + name +
               " is set)";
    }
    return DoorPortLine(port).text + " (" + why + "port " + std::to_string(port) +
           ", the default device)";
}

std::string DoorTelnetDescription(const DoorSession& session) {
    const LineSetting line = DoorSessionLine(session);
    const bool door32 = session.lineReason.starts_with(kDoor32Telnet);
    if (!line.telnet) {
        // DoorLineFromDoor32 leaves telnet off for such a session only when DALK_TELNET is "0",
        // which is why the message can name the cause.
        if (door32) return "off: DALK_TELNET=0 (the line passes every byte as it comes)";
        return "off: the line carries no telnet commands (DALK_TELNET=1 or \",telnet\" says it "
               "does)";
    }
    if (TelnetSetTo("1")) return "on: DALK_TELNET=1";
    if (line.text.ends_with(",telnet")) return "on: the line is named with \",telnet\"";
    // Reached by elimination: a new way of turning telnet on needs its own test above, or it is
    // reported as DOOR32.SYS.
    return "on: DOOR32.SYS comm type 2 hands over a telnet connection (DALK_TELNET=0 turns it off)";
}

bool DoorStdioIsCallerLine(bool localLogon) {
    if (localLogon) return false;
    // DALK_LINE settles the answer alone, even when it is not standard I/O, because it will
    // override whatever port the drop file names.
    if (const char* line = Environment("DALK_LINE")) return LineIsStdio(LineSettingParse(line));
    for (int port = 1; port <= kPorts; ++port) {
        // The session's port is not known yet, so one port set to standard I/O is enough, even if
        // the drop file later names another. Ports without a variable are passed over.
        if (Environment(PortSetting(port).c_str()) != nullptr && LineIsStdio(DoorPortLine(port))) {
            return true;
        }
    }
    return false;
}
