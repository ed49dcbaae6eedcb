// The console share's Unix sockets: names, connections and users.
#include "platform/linux/share_socket.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool LinuxIsShareSocketName(std::string_view name, std::string_view base) {
    const size_t head = kShareSocketPrefix.size() + (base.empty() ? 0 : base.size() + 1);
    if (name.size() < head + kShareSocketSuffix.size() || !name.starts_with(kShareSocketPrefix) ||
        !name.ends_with(kShareSocketSuffix)) {
        return false;
    }
    if (base.empty()) return true;
    const std::string_view rest = name.substr(kShareSocketPrefix.size());
    return rest.starts_with(base) && rest[base.size()] == '-';
}

int LinuxShareConnect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    // Without O_NONBLOCK a connect to a door whose queue of connections is full (a door that
    // accepts none while a shell runs) would wait until it accepts one; a Unix socket's
    // connect does not wait with it, and says EAGAIN instead.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

std::string LinuxUserNameOf(uid_t uid) {
    const passwd* pw = getpwuid(uid);
    return pw != nullptr ? std::string(pw->pw_name) : "uid " + std::to_string(uid);
}
