// Shows a text or ANSI screen file on both screens, optionally page by page.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "door/interact/key_input.h"
#include "door/interact/line_input.h"
#include "door/screen/door_console.h"
#include "door/session/door_session.h"
#include "platform/files.h"
#include "platform/runtime_error.h"

namespace {

constexpr int kPageLines = 24;
constexpr int kCtrlZ = 26;
constexpr std::string_view kPagePrompt = "<S>top, <N>onstop, <ENTER> to continue";
constexpr int16_t kPromptColour = 15;  // white on black

// An open text file read through a small buffer; a Ctrl-Z or the physical end ends it.
struct TextFile {
    int fd = -1;
    std::string name;
    char buffer[4096];
    size_t position = 0;
    size_t length = 0;
    bool ended = false;

    ~TextFile() {
        if (fd >= 0) close(fd);
    }
};

// Opens a regular file for reading; false when there is none under the name.
bool OpenTextFile(TextFile& file, std::string_view fileName) {
    file.name = std::string(fileName);
    const std::string path = FilesResolve(FilesDosToUnix(fileName));
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0) return false;
    struct stat st {};
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return true;
}

// The next byte without taking it, or -1 at the end of the file. A failed read ends the
// program with the disk read error.
int PeekByte(TextFile& file) {
    if (file.ended) return -1;
    while (file.position == file.length) {
        const ssize_t n = read(file.fd, file.buffer, sizeof file.buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) RuntimeError(kRuntimeDiskRead, file.name);
        if (n == 0) {
            file.ended = true;
            return -1;
        }
        file.position = 0;
        file.length = static_cast<size_t>(n);
    }
    const int c = static_cast<unsigned char>(file.buffer[file.position]);
    if (c == kCtrlZ) {
        file.ended = true;
        return -1;
    }
    return c;
}

int NextByte(TextFile& file) {
    const int c = PeekByte(file);
    if (c >= 0) ++file.position;
    return c;
}

// Reads one line (ended by CR, CR LF or LF); the first 255 characters are kept and the
// rest of a longer line is skipped.
std::string ReadTextLine(TextFile& file) {
    std::string line;
    for (;;) {
        const int c = NextByte(file);
        if (c < 0 || c == '\n') return line;
        if (c == '\r') {
            if (PeekByte(file) == '\n') NextByte(file);
            return line;
        }
        if (line.size() < kMaxText) line.push_back(static_cast<char>(c));
    }
}

enum class PageAnswer { kStop, kNonstop, kContinue };

// Shows the page prompt in white, waits for S, N or Enter, and erases the prompt again
// unless the answer is to stop.
PageAnswer AskAtPageEnd() {
    const int16_t foreground = DoorGetForeground();
    const int16_t background = DoorGetBackground();
    DoorSetColor(kPromptColour, 0);
    DoorWrite(kPagePrompt);
    DoorSetColor(foreground, background);
    PageAnswer answer;
    for (;;) {
        const uint8_t key = DoorGetKey();
        if (key == 's' || key == 'S') return PageAnswer::kStop;
        if (key == 'n' || key == 'N') {
            answer = PageAnswer::kNonstop;
            break;
        }
        if (key == '\r') {
            answer = PageAnswer::kContinue;
            break;
        }
    }
    std::string erase;
    for (size_t i = 0; i < kPagePrompt.size(); ++i) erase += "\b \b";
    DoorWrite(erase);
    return answer;
}

}  // namespace

void DoorShowFile(std::string_view fileName, bool paged) {
    TextFile file;
    if (!OpenTextFile(file, fileName)) return;
    int lines = 0;
    bool nonstop = false;
    do {
        DoorWriteLn(ReadTextLine(file));
        if (paged && ++lines == kPageLines && !nonstop) {
            lines = 0;
            const PageAnswer answer = AskAtPageEnd();
            if (answer == PageAnswer::kStop) return;
            if (answer == PageAnswer::kNonstop) nonstop = true;
        }
    } while (PeekByte(file) >= 0);
}
