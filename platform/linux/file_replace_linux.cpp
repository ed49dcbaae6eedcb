// Files replaced whole on Linux: a temporary file beside the old one, renamed over it when
// complete.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/files.h"
#include "platform/linux/file_replace_linux.h"

namespace {

// Writes gather in a buffer that Drain moves to the temporary file; the target changes only at the
// rename in LinuxReplaceCommit, so readers see the old file whole until then. The first error
// stays in f.error, turns later writes into nothing and makes the commit return false, so a caller
// may check once at the end. An opened replacement must end in a commit or an abandon; a failed
// commit abandons by itself.
constexpr size_t kFlushBytes = 64 * 1024;
constexpr int kNameAttempts = 100;

void LinuxReplaceAbandon(FileReplace& f);

// Writes the buffered bytes; keeps the first error.
void Drain(FileReplace& f) {
    size_t done = 0;
    while (f.error == 0 && done < f.buffer.size()) {
        const ssize_t n = write(f.fd, f.buffer.data() + done, f.buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so a full disk is reported.
            f.error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    f.buffer.clear();
}

bool LinuxReplaceOpen(FileReplace& f, std::string_view path) {
    f = FileReplace{};
    f.path = FilesResolve(FilesDosToUnix(path));
    const size_t slash = f.path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : f.path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? f.path : f.path.substr(slash + 1);
    static unsigned serial = 0;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // In the target's own directory, since rename cannot cross file systems.
        f.tempPath = dir + "." + base + "." + std::to_string(getpid()) + "." +
                     std::to_string(++serial) + ".tmp";
        f.fd = open(f.tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (f.fd >= 0) return true;
        // Only a taken name is worth another try with the next serial.
        if (errno != EEXIST) break;
    }
    f.error = errno;
    f.tempPath.clear();
    return false;
}

void LinuxReplaceWrite(FileReplace& f, std::string_view bytes) {
    if (f.error != 0) return;
    f.buffer.append(bytes);
    if (f.buffer.size() >= kFlushBytes) Drain(f);
}

bool LinuxReplaceCommit(FileReplace& f) {
    Drain(f);
    // The data must be on disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (f.error == 0 && fdatasync(f.fd) != 0) f.error = errno;
    if (close(f.fd) != 0 && f.error == 0) f.error = errno;
    f.fd = -1;
    if (f.error == 0 && rename(f.tempPath.c_str(), f.path.c_str()) != 0) f.error = errno;
    if (f.error != 0) {
        LinuxReplaceAbandon(f);
        return false;
    }
    f.tempPath.clear();
    return true;
}

void LinuxReplaceAbandon(FileReplace& f) {
    const int kept = f.error;
    if (f.fd >= 0) close(f.fd);
    f.fd = -1;
    if (!f.tempPath.empty()) (void)unlink(f.tempPath.c_str());
    f.tempPath.clear();
    f.buffer.clear();
    f.error = kept;
}

}  // namespace

void LinuxFileReplaceInstall() {
    gFileReplacing =
        FileReplacing{LinuxReplaceOpen, LinuxReplaceWrite, LinuxReplaceCommit, LinuxReplaceAbandon};
}
