// Text files read the door's way, a buffer at a time: a line ends at CR, CR LF or LF, and
// a Ctrl-Z or the physical end ends the file. Screen files, DALK.TXT, RURIDOZ.CFG and the
// drop files are all read through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct TextReader {
    int fd = -1;
    size_t limit = SIZE_MAX;  // bytes after this many count as beyond the end
    size_t consumed = 0;
    char buffer[4096];
    size_t position = 0;
    size_t length = 0;
    bool ended = false;
    bool failed = false;  // a read failed (errno says why); the file has ended
    int error = 0;

    TextReader() = default;
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;
    ~TextReader();
};

// Opens a regular file for reading without blocking (a FIFO or a device is refused), found
// under the name or a letter-case variant of it. False with errno set when there is none.
[[nodiscard]] bool TextReaderOpen(TextReader& reader, std::string_view path,
                                  size_t limit = SIZE_MAX);
// The next byte without taking it, or -1 at the end of the file.
int TextReaderPeek(TextReader& reader);
// Takes the next byte, or gives -1 at the end of the file.
int TextReaderNext(TextReader& reader);
// Reads one line, keeping its first maxLength characters and passing over the rest. False
// when the file had ended before the line (nothing was read).
bool TextReaderLine(TextReader& reader, std::string& line, size_t maxLength);
