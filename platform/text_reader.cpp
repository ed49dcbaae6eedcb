// Text files read a buffer at a time.
#include "platform/text_reader.h"

#include <cerrno>

#include "platform/files.h"

namespace {

// Serves bytes and lines from a file through one fixed buffer with one byte of lookahead. Peeking
// is the one place that refills the buffer and finds the end, and taking bytes or lines builds on
// it. Once the end is found it sticks until the reader is opened again.
constexpr int kCtrlZ = 26;

}  // namespace

TextReader::~TextReader() {
    if (fd >= 0) gFiles.close(fd);
}

bool TextReaderOpen(TextReader& reader, std::string_view path, size_t limit) {
    if (reader.fd >= 0) gFiles.close(reader.fd);
    // Reset at once, so that if the open below fails the destructor does not close the old
    // descriptor a second time.
    reader.fd = -1;
    reader.limit = limit;
    reader.consumed = reader.position = reader.length = 0;
    reader.ended = reader.failed = false;
    reader.error = 0;
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    const int fd = gFiles.openRegular(FilesResolve(path));
    if (fd < 0) return false;
    reader.fd = fd;
    return true;
}

int TextReaderPeek(TextReader& reader) {
    if (reader.ended || reader.fd < 0) return -1;
    while (reader.position == reader.length) {
        if (reader.consumed >= reader.limit) {
            reader.ended = true;
            return -1;
        }
        const long n = gFiles.read(reader.fd, reader.buffer, sizeof reader.buffer);
        if (n <= 0) {
            reader.failed = n < 0;
            reader.error = n < 0 ? static_cast<int>(-n) : 0;
            reader.ended = true;
            return -1;
        }
        reader.position = 0;
        reader.length = static_cast<size_t>(n);
        // With a limit of 5000, a full first read of 4096 leaves 904, and a longer second read is
        // cut to that.
        if (reader.length > reader.limit - reader.consumed) {
            reader.length = reader.limit - reader.consumed;
        }
        reader.consumed += reader.length;
    }
    const int c = static_cast<unsigned char>(reader.buffer[reader.position]);
    if (c == kCtrlZ) {
        reader.ended = true;
        return -1;
    }
    return c;
}

int TextReaderNext(TextReader& reader) {
    const int c = TextReaderPeek(reader);
    if (c >= 0) ++reader.position;
    return c;
}

bool TextReaderLine(TextReader& reader, std::string& line, size_t maxLength) {
    line.clear();
    // Tells the end from an empty line: a file holding just one LF gives one empty line, then
    // false.
    if (TextReaderPeek(reader) < 0) return false;
    for (;;) {
        const int c = TextReaderNext(reader);
        if (c < 0 || c == '\n') return true;
        if (c == '\r') {
            // The peek may refill the buffer, so a CR LF split between two reads still ends one
            // line.
            if (TextReaderPeek(reader) == '\n') (void)TextReaderNext(reader);
            return true;
        }
        if (line.size() < maxLength) line.push_back(static_cast<char>(c));
    }
}
