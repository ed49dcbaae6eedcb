// Writing a whole text to a blocking descriptor.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

// Writes all of the text, going on after interruptions; stops quietly when the descriptor
// fails (a terminal that went away).
inline void FdWriteAll(int fd, std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}
