// Opening the caller's line from its description.
#include "platform/line_open.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/line_fd.h"

namespace {

std::string gChosenSpec;

constexpr std::string_view kTelnetSuffix = ",telnet";

std::string_view WithoutTelnet(std::string_view lineName) {
    if (lineName.size() >= kTelnetSuffix.size() &&
        lineName.substr(lineName.size() - kTelnetSuffix.size()) == kTelnetSuffix) {
        lineName.remove_suffix(kTelnetSuffix.size());
    }
    return lineName;
}

// A decimal descriptor number, or -1.
int DescriptorNumber(std::string_view text) {
    if (text.empty() || text.size() > 6) return -1;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Connects to HOST:PORT (the last colon separates the port; an IPv6 HOST is in brackets).
int Connect(std::string_view hostPort) {
    const size_t colon = hostPort.rfind(':');
    if (colon == std::string_view::npos) return -1;
    const bool bracketed = colon >= 2 && hostPort.front() == '[' && hostPort[colon - 1] == ']';
    const std::string host(hostPort.substr(bracketed ? 1 : 0, bracketed ? colon - 2 : colon));
    const std::string port(hostPort.substr(colon + 1));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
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

}  // namespace

void LineSetSpec(std::string_view lineName) {
    gChosenSpec = lineName;
}

std::string LineSpecForPort(int port) {
    if (!gChosenSpec.empty()) return gChosenSpec;
    const std::string name = "DALK_COM" + std::to_string(port);
    const char* named = std::getenv(name.c_str());
    if (named != nullptr && *named != 0) return named;
    return "/dev/ttyS" + std::to_string(port - 1);
}

LineDevice* LineOpenSpec(std::string_view full) {
    const std::string_view lineName = WithoutTelnet(full);
    if (lineName.empty()) return nullptr;
    if (lineName == "stdio") return LineFdStart(0, 1, false, true);
    if (lineName.substr(0, 3) == "fd:") {
        const int fd = DescriptorNumber(lineName.substr(3));
        return fd < 0 ? nullptr : LineFdStart(fd, fd, false, false);
    }
    if (lineName.substr(0, 4) == "tcp:") {
        const int fd = Connect(lineName.substr(4));
        if (fd < 0) return nullptr;
        LineDevice* line = LineFdStart(fd, fd, true, false);
        if (line == nullptr) close(fd);
        return line;
    }
    const std::string path(lineName);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    LineDevice* line = LineFdStart(fd, fd, true, false);
    if (line == nullptr) close(fd);
    return line;
}

LineDevice* LinuxLineOpen(int port) {
    return LineOpenSpec(LineSpecForPort(port));
}
