// Files for the table engine's tests: a scratch directory, whole-file reads and writes,
// hex-written tables, and a catcher of the engine's error reports.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbase/dbf_status.h"

using Bytes = std::vector<uint8_t>;

inline Bytes FromHex(std::string_view hex) {
    Bytes out;
    int high = -1;
    for (char c : hex) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

inline Bytes ReadBytes(const std::string& path) {
    Bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
}

inline uint32_t Le32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A fresh directory that the test works in; it is the current directory while it lives.
class ScratchDir {
  public:
    ScratchDir() {
        char templ[] = "/tmp/dalk-dbase-XXXXXX";
        path_ = mkdtemp(templ);
        char cwd[4096];
        old_ = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
        if (chdir(path_.c_str()) != 0) ADD_FAILURE() << "chdir " << path_;
    }
    ~ScratchDir() {
        if (chdir(old_.c_str()) != 0) ADD_FAILURE() << "chdir back";
        nftw(
            path_.c_str(),
            [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_, old_;
};

struct TestField {
    const char* name;
    int width;
};

// A dBase III table of character fields written byte by byte; each row is the deletion
// flag followed by the fields at full width, as it stands in the file.
inline Bytes BuildDbf(const std::vector<TestField>& fields, const std::vector<std::string>& rows,
                      bool endMark = true) {
    int recordLength = 1;
    for (const TestField& f : fields) recordLength += f.width;
    const int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1;
    Bytes b(static_cast<size_t>(headerLength), 0);
    const auto byte = [](uint32_t v, int shift) { return static_cast<uint8_t>(v >> shift & 0xFF); };
    b[0] = 0x03;
    b[1] = 99, b[2] = 1, b[3] = 2;
    const uint32_t n = static_cast<uint32_t>(rows.size());
    b[4] = byte(n, 0), b[5] = byte(n, 8), b[6] = byte(n, 16), b[7] = byte(n, 24);
    const auto h = static_cast<uint32_t>(headerLength), r = static_cast<uint32_t>(recordLength);
    b[8] = byte(h, 0), b[9] = byte(h, 8);
    b[10] = byte(r, 0), b[11] = byte(r, 8);
    for (size_t i = 0; i < fields.size(); ++i) {
        uint8_t* d = b.data() + 32 + 32 * i;
        std::memcpy(d, fields[i].name, std::strlen(fields[i].name));
        d[11] = 'C';
        d[16] = static_cast<uint8_t>(fields[i].width);
    }
    b[headerLength - 1] = 0x0D;
    for (const std::string& row : rows) {
        EXPECT_EQ(row.size(), static_cast<size_t>(recordLength)) << row;
        b.insert(b.end(), row.begin(), row.end());
    }
    if (endMark) b.push_back(0x1A);
    return b;
}

// A row of a table with one field of width w: live, the text padded.
inline std::string Row(std::string_view text, int width, char flag = ' ') {
    std::string r(1, flag);
    r += text;
    r.resize(1 + width, ' ');
    return r;
}
