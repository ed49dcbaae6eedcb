// Writing a whole text to a blocking descriptor.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <time.h>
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

// Writes as much of the text as the descriptor takes while it goes on taking some within
// waitMs of the last progress; never blocks longer. Returns how much went. The descriptor
// (a terminal shared with other programs) is non-blocking only for the write.
inline size_t FdWritePart(int fd, std::string_view text, int waitMs) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    size_t done = 0;
    int waited = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            waited = 0;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        if (waited >= waitMs) break;
        pollfd p{fd, POLLOUT, 0};
        timespec before{}, after{};
        clock_gettime(CLOCK_MONOTONIC, &before);
        (void)poll(&p, 1, waitMs - waited);
        clock_gettime(CLOCK_MONOTONIC, &after);
        waited += static_cast<int>((after.tv_sec - before.tv_sec) * 1000 +
                                   (after.tv_nsec - before.tv_nsec) / 1000000) +
                  1;
    }
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
    return done;
}

// FdWritePart of all of the text; true when all of it went.
inline bool FdWriteWithin(int fd, std::string_view text, int waitMs) {
    return FdWritePart(fd, text, waitMs) == text.size();
}
