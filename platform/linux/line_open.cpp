// Opening the caller's line from its description.
#include "platform/line_open.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/line_fd.h"

namespace {

// Connects to HOST:PORT (the last colon separates the port; an IPv6 HOST is in brackets).
int Connect(std::string_view hostPort) {
    const size_t colon = hostPort.rfind(':');
    if (colon == std::string_view::npos) return -1;
    // For "[::1]:23" the last colon is at 5 and a bracket stands at 4, so the host is the 3
    // characters from position 1, "::1", and the port is "23". Without brackets the host is
    // everything before the last colon.
    const bool bracketed = colon >= 2 && hostPort.front() == '[' && hostPort[colon - 1] == ']';
    const std::string host(hostPort.substr(bracketed ? 1 : 0, bracketed ? colon - 2 : colon));
    const std::string port(hostPort.substr(colon + 1));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    // A name may have several addresses, IPv6 and IPv4 among them. They are tried in the
    // resolver's order until one connects, and each failed socket is closed before the next
    // attempt.
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    // Two device nodes can have different inodes and still lead to the same device, so character
    // devices are compared by device number. Other files are compared by file system and inode.
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file the line's descriptor or device is, when it names one.
bool LineFile(const LineSetting& line, struct stat& st) {
    if (line.kind == LineSettingKind::Descriptor) return fstat(line.fd, &st) == 0;
    if (line.kind == LineSettingKind::Device) return stat(line.address.c_str(), &st) == 0;
    // Standard input and output are two descriptors and a TCP address is no file, so neither has a
    // single answer here; callers treat Stdio separately.
    return false;
}

// Character devices by their major number (Documentation/admin-guide/devices.txt): the
// pty slaves (136-143), /dev/tty and /dev/console (5), and the virtual consoles (4, minors
// below 64) are terminals; the rest (ttyS, ttyUSB, ttyACM, ...) are taken for serial ports.
LineHangUpKind DeviceHangUpKind(const std::string& path) {
    struct stat st {};
    // The path is examined without being opened, since opening a serial port can itself change its
    // modem lines.
    if (stat(path.c_str(), &st) != 0) return LineHangUpKind::kUnknown;
    if (S_ISSOCK(st.st_mode)) return LineHangUpKind::kSocket;
    if (!S_ISCHR(st.st_mode)) return LineHangUpKind::kPipe;
    const unsigned kind = major(st.st_rdev);
    // /dev/pts/0 has major 136 and is a terminal. Major 4 is shared: tty1, minor 1, is a virtual
    // console, while ttyS0, minor 64, falls through to the modem case.
    if ((kind >= 136 && kind <= 143) || kind == 5 || (kind == 4 && minor(st.st_rdev) < 64)) {
        return LineHangUpKind::kTerminal;
    }
    return LineHangUpKind::kModem;
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

// Why a descriptor cannot carry the line: not open, or not open for both directions.
std::string DescriptorProblem(int fd, bool bothWays) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return "descriptor " + std::to_string(fd) + " is not open";
    // The access mode is a value within a mask, not a set of separate bits: O_RDONLY is 0, so it
    // has to be compared whole.
    if (bothWays && (flags & O_ACCMODE) != O_RDWR) {
        return "descriptor " + std::to_string(fd) + " is not open for reading and writing";
    }
    return {};
}

}  // namespace

// Explains a failed open by examining the setting again, and opens no line itself. A cause found
// here takes precedence over openError, and an empty result means that neither gave a reason.
std::string LineOpenProblem(const LineSetting& line, int openError) {
    std::string problem;
    switch (line.kind) {
        case LineSettingKind::None: return {};
        case LineSettingKind::Invalid: return "the setting names no line";
        case LineSettingKind::Stdio:
            // Each standard descriptor carries one direction only, so being open is enough. Output
            // is examined only if input is fine.
            problem = DescriptorProblem(0, false);
            if (problem.empty()) problem = DescriptorProblem(1, false);
            break;
        case LineSettingKind::Descriptor: problem = DescriptorProblem(line.fd, true); break;
        case LineSettingKind::Tcp: {
            const size_t colon = line.address.rfind(':');
            std::string host = line.address.substr(0, colon == std::string::npos ? 0 : colon);
            // The brackets belong to the HOST:PORT notation and not to the address, so "[::1]" is
            // looked up as "::1", as in Connect.
            if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
                host = host.substr(1, host.size() - 2);
            }
            addrinfo hints{};
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            // Only the host name is looked up. A refused connection or a bad port does not show
            // here and is left to openError.
            const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
            if (code != 0) problem = "host " + host + ": " + gai_strerror(code);
            if (found != nullptr) freeaddrinfo(found);
            break;
        }
        case LineSettingKind::Device: {
            struct stat st {};
            if (stat(line.address.c_str(), &st) != 0) {
                problem = ErrorText(errno);
            } else if (S_ISDIR(st.st_mode)) {
                problem = ErrorText(EISDIR);
            } else if (faccessat(AT_FDCWD, line.address.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
                problem = ErrorText(errno);
            }
            break;
        }
    }
    if (problem.empty() && openError != 0) problem = ErrorText(openError);
    return problem;
}

// Descriptors that were handed over are started with ownsFd false, so closing the line leaves them
// open. Those opened here, a TCP socket or a device, are passed on as owned.
LineDevice* LineOpenSetting(const LineSetting& line) {
    int fd = -1;
    switch (line.kind) {
        case LineSettingKind::Stdio: return LineFdStart(0, 1, false, true);
        case LineSettingKind::Descriptor: return LineFdStart(line.fd, line.fd, false, false);
        case LineSettingKind::Tcp: fd = Connect(line.address); break;
        case LineSettingKind::Device:
            // With O_NONBLOCK the open does not wait for carrier on a serial port, and O_NOCTTY
            // keeps the device from becoming the controlling terminal.
            fd = open(line.address.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            break;
        case LineSettingKind::None:
        case LineSettingKind::Invalid: return nullptr;
    }
    if (fd < 0) return nullptr;
    LineDevice* device = LineFdStart(fd, fd, true, false);
    // LineFdStart returns null before it takes the descriptor over, so closing it is still this
    // function's job.
    if (device == nullptr) close(fd);
    return device;
}

LineHangUpKind LineHangUpKindOf(const LineSetting& line) {
    int fd = -1;
    switch (line.kind) {
        case LineSettingKind::Stdio: fd = 0; break;
        case LineSettingKind::Descriptor: fd = line.fd; break;
        case LineSettingKind::Tcp: return LineHangUpKind::kSocket;
        case LineSettingKind::Device: return DeviceHangUpKind(line.address);
        case LineSettingKind::None:
        case LineSettingKind::Invalid: break;
    }
    // A closed descriptor must be caught here: LineFdKindOf would class it as a stream, and the
    // answer would be kPipe.
    if (fd < 0 || fcntl(fd, F_GETFD) < 0) return LineHangUpKind::kUnknown;
    switch (LineFdKindOf(fd)) {
        case LineKind::kSerial: return LineHangUpKind::kModem;
        case LineKind::kSocket: return LineHangUpKind::kSocket;
        case LineKind::kTerminal: return LineHangUpKind::kTerminal;
        case LineKind::kStream: break;
    }
    return LineHangUpKind::kPipe;
}

bool LineIsStdio(const LineSetting& line) {
    if (line.kind == LineSettingKind::Stdio) return true;
    // Checked by number first, so descriptor 0 or 1 counts even when it is closed and fstat would
    // fail.
    if (line.kind == LineSettingKind::Descriptor && (line.fd == 0 || line.fd == 1)) return true;
    struct stat st {};
    if (!LineFile(line, st)) return false;
    // The line can also be standard input or output under another name, such as the device
    // /dev/pts/3 when input is open on it. Standard error is not considered.
    for (int fd = 0; fd < 2; ++fd) {
        struct stat io {};
        if (fstat(fd, &io) == 0 && SameFile(st, io)) return true;
    }
    return false;
}

bool LineIsTerminal(const LineSetting& line, int terminalFd) {
    struct stat terminal {};
    if (terminalFd < 0 || fstat(terminalFd, &terminal) != 0) return false;
    if (line.kind == LineSettingKind::Stdio) {
        // One matching side is enough: with output redirected to a file, the line is still the
        // terminal if input comes from it.
        for (int fd = 0; fd < 2; ++fd) {
            struct stat io {};
            if (fstat(fd, &io) == 0 && SameFile(io, terminal)) return true;
        }
        return false;
    }
    struct stat st {};
    return LineFile(line, st) && SameFile(st, terminal);
}

bool LineDescriptorOpen(int fd) {
    // F_GETFD only reads the descriptor's flags, so the check neither consumes input nor changes
    // the line.
    return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

bool LineDescriptorIsSocket(int fd) {
    struct stat st {};
    return LineDescriptorOpen(fd) && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool LineDescriptorIsTerminal(int fd) {
    return LineDescriptorOpen(fd) && isatty(fd) == 1;
}
