// The sysop's table commands on Linux: standard output, the working directory, settings.
#include "platform/command_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/command_io.h"

namespace {

// Serves the table commands through gCommandIo with complete writes to standard output and the
// user's name. A write may take only part of the bytes, so the loop goes on from done; a signal is
// retried, and a write that takes nothing is reported as EIO.
bool LinuxWriteStdout(std::string_view bytes, int& error) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string LinuxSetting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// LOGNAME wins over USER, and a variable set but empty is passed over like an unset one.
std::string LinuxUserName() {
    for (const char* name : {"LOGNAME", "USER"}) {
        if (std::string value = LinuxSetting(name); !value.empty()) return value;
    }
    return "sysop";
}

}  // namespace

void LinuxCommandIoInstall() {
    gCommandIo = CommandIo{LinuxWriteStdout, LinuxUserName};
}
