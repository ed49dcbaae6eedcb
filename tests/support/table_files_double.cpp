/*
 * Puts recording wrappers in front of the file functions in gTableFiles, so that tests can read
 * back the calls made and make chosen ones fail. Except for cache drops and closes, a wrapper
 * fills in a TableCall, lets Refused ask the fault, makes the real call and logs its result
 * through Keep. The shared state behind D() also numbers files by device and inode, so a file can
 * be followed across opens and renames. Installing saves the real table that the wrappers depend
 * on; uninstalling restores it but leaves the log readable.
 */
#include "table_files_double.h"

#include <cerrno>
#include <map>
#include <utility>

namespace {

struct DoubleState {
    TableFiles real{};
    bool installed = false;
    std::vector<TableCall> calls;
    TableFault fault;
    std::map<int, std::pair<std::string, int>> open;     // descriptor: name, file
    std::map<std::pair<uint64_t, uint64_t>, int> files;  // device and inode: file
    int nextFile = 1;
};
DoubleState& D() {
    // Built on first use, so it does not depend on the order in which source files initialise
    // their globals.
    static DoubleState d;
    return d;
}

int FileOfInode(uint64_t dev, uint64_t ino, bool fresh) {
    auto& m = D().files;
    auto key = std::make_pair(dev, ino);
    auto it = m.find(key);
    // A file system may give a removed file's inode to a new one. With fresh set, a created file
    // gets its own number instead of passing for the old file.
    if (it != m.end() && !fresh) return it->second;
    int id = D().nextFile++;
    m[key] = id;
    return id;
}

int FileOfPath(const std::string& path) {
    TableFileInfo st;
    // Asks the real table directly, so the lookup is neither logged nor offered to the fault.
    // Numbers start at 1, leaving 0 for a path that leads to no file.
    if (!D().real.pathInfo(path.c_str(), st)) return 0;
    return FileOfInode(st.device, st.inode, false);
}

TableCall CallOn(TableOp op, int fd) {
    TableCall c{};
    c.op = op;
    // A descriptor that was not opened through the double leaves path and file at their defaults.
    auto it = D().open.find(fd);
    if (it != D().open.end()) {
        c.path = it->second.first;
        c.file = it->second.second;
    }
    return c;
}

// Gives the fault its say; true when the call is to fail (errno set, call recorded).
bool Refused(TableCall& c) {
    if (!D().fault) return false;
    const int err = D().fault(c);
    if (err == 0) return false;
    c.ok = false;
    D().calls.push_back(c);
    // Set last, because growing the log could change errno.
    errno = err;
    return true;
}

void Keep(TableCall c, bool ok) {
    // Logging may allocate and disturb errno, so the real call's value is put back for the code
    // under test.
    const int err = errno;
    c.ok = ok;
    D().calls.push_back(std::move(c));
    errno = err;
}

int Opened(const char* path, int fd, bool created) {
    // A failed open returns at once, with errno as the real call left it and no entry made for the
    // descriptor.
    if (fd < 0) return fd;
    TableFileInfo st;
    int file = 0;
    if (D().real.info(fd, st)) file = FileOfInode(st.device, st.inode, created);
    D().open[fd] = {path, file};
    return fd;
}

int DOpen(const char* path, bool forWrite) {
    TableCall c{};
    c.op = TableOp::Open;
    c.path = path;
    c.file = FileOfPath(path);
    // The size field carries the write flag here, as it carries the exclusive flag in DLock. In
    // the same way offset holds the new length in DTruncate and the mode in DSetMode.
    c.size = forWrite ? 1 : 0;
    if (Refused(c)) return -1;
    const int fd = Opened(path, D().real.open(path, forWrite), false);
    Keep(c, fd >= 0);
    return fd;
}

int DCreate(const char* path, uint32_t mode) {
    TableCall c{};
    c.op = TableOp::Create;
    c.path = path;
    if (Refused(c)) return -1;
    const int fd = Opened(path, D().real.create(path, mode), true);
    // The number exists only once the file does, so a refused or failed create is logged without
    // one.
    if (fd >= 0) c.file = D().open[fd].second;
    Keep(c, fd >= 0);
    return fd;
}

bool DRead(int fd, void* buffer, size_t size, uint64_t offset) {
    TableCall c = CallOn(TableOp::Read, fd);
    c.offset = offset;
    c.size = size;
    if (Refused(c)) return false;
    const bool ok = D().real.readAt(fd, buffer, size, offset);
    Keep(std::move(c), ok);
    return ok;
}

bool DWrite(int fd, const void* buffer, size_t size, uint64_t offset) {
    TableCall c = CallOn(TableOp::Write, fd);
    c.offset = offset;
    c.size = size;
    const auto* p = static_cast<const uint8_t*>(buffer);
    // Copied before the fault is asked, so the fault can inspect the data and a refused write
    // still shows what it would have stored.
    c.bytes.assign(p, p + size);
    if (Refused(c)) return false;
    const bool ok = D().real.writeAt(fd, buffer, size, offset);
    Keep(std::move(c), ok);
    return ok;
}

bool DLock(int fd, bool exclusive) {
    TableCall c = CallOn(TableOp::Lock, fd);
    c.size = exclusive ? 1 : 0;
    if (Refused(c)) return false;
    const bool ok = D().real.lock(fd, exclusive);
    Keep(std::move(c), ok);
    return ok;
}

void DDropCache(int fd) {
    // Has no result to fail with, so the fault is not consulted.
    Keep(CallOn(TableOp::DropCache, fd), true);
    D().real.dropCache(fd);
}

bool DTruncate(int fd, uint64_t size) {
    TableCall c = CallOn(TableOp::Truncate, fd);
    c.offset = size;
    if (Refused(c)) return false;
    const bool ok = D().real.truncate(fd, size);
    Keep(std::move(c), ok);
    return ok;
}

bool DSync(int fd) {
    TableCall c = CallOn(TableOp::Sync, fd);
    if (Refused(c)) return false;
    const bool ok = D().real.sync(fd);
    Keep(std::move(c), ok);
    return ok;
}

bool DSyncDir(const char* path) {
    TableCall c{};
    c.op = TableOp::SyncDir;
    c.path = path;
    if (Refused(c)) return false;
    const bool ok = D().real.syncDir(path);
    Keep(std::move(c), ok);
    return ok;
}

bool DRename(const char* from, const char* to) {
    TableCall c{};
    c.op = TableOp::Rename;
    c.path = from;
    c.to = to;
    // Looked up before the rename, while the old path still leads to the file.
    c.file = FileOfPath(from);
    if (Refused(c)) return false;
    const bool ok = D().real.rename(from, to);
    Keep(std::move(c), ok);
    return ok;
}

bool DLink(const char* from, const char* to) {
    TableCall c{};
    c.op = TableOp::Link;
    c.path = from;
    c.to = to;
    // Both names share one inode after a link, so TableFileOf then gives this same number for
    // either.
    c.file = FileOfPath(from);
    if (Refused(c)) return false;
    const bool ok = D().real.link(from, to);
    Keep(std::move(c), ok);
    return ok;
}

bool DRemove(const char* path) {
    TableCall c{};
    c.op = TableOp::Remove;
    c.path = path;
    // After the removal this path could no longer be resolved to a number.
    c.file = FileOfPath(path);
    if (Refused(c)) return false;
    const bool ok = D().real.remove(path);
    Keep(std::move(c), ok);
    return ok;
}

bool DSetMode(int fd, uint32_t mode) {
    TableCall c = CallOn(TableOp::SetMode, fd);
    c.offset = mode;
    if (Refused(c)) return false;
    const bool ok = D().real.setMode(fd, mode);
    Keep(std::move(c), ok);
    return ok;
}

bool DInfo(int fd, TableFileInfo& out) {
    TableCall c = CallOn(TableOp::Info, fd);
    if (Refused(c)) return false;
    const bool ok = D().real.info(fd, out);
    Keep(std::move(c), ok);
    return ok;
}

bool DPathInfo(const char* path, TableFileInfo& out) {
    TableCall c{};
    c.op = TableOp::PathInfo;
    c.path = path;
    if (Refused(c)) return false;
    const bool ok = D().real.pathInfo(path, out);
    Keep(std::move(c), ok);
    return ok;
}

void DClose(int fd) {
    Keep(CallOn(TableOp::Close, fd), true);
    // The log entry above needs the name, so erasing comes after it. A later open may get the same
    // descriptor number and must not inherit this file's name.
    D().open.erase(fd);
    D().real.close(fd);
}

}  // namespace

void TableFilesDoubleInstall() {
    DoubleState& d = D();
    // A second install would save the wrappers as the real table, and each would then call itself
    // without end.
    if (d.installed) return;
    d.real = gTableFiles;
    d.installed = true;
    d.calls.clear();
    d.fault = nullptr;
    d.open.clear();
    d.files.clear();
    d.nextFile = 1;
    gTableFiles = TableFiles{
        .open = DOpen,
        .create = DCreate,
        .readAt = DRead,
        .writeAt = DWrite,
        .lock = DLock,
        .dropCache = DDropCache,
        .truncate = DTruncate,
        .sync = DSync,
        .syncDir = DSyncDir,
        .rename = DRename,
        .link = DLink,
        .remove = DRemove,
        .setMode = DSetMode,
        .info = DInfo,
        .pathInfo = DPathInfo,
        .close = DClose,
    };
}

void TableFilesDoubleUninstall() {
    DoubleState& d = D();
    if (!d.installed) return;
    gTableFiles = d.real;
    d.installed = false;
    d.fault = nullptr;
}

const std::vector<TableCall>& TableCalls() {
    // The reference follows the live log: later calls add to it and TableCallsClear empties it.
    return D().calls;
}

void TableCallsClear() {
    D().calls.clear();
}

void TableFilesFault(TableFault fault) {
    D().fault = std::move(fault);
}

std::vector<TableCall> TableCallsOf(std::initializer_list<TableOp> ops) {
    std::vector<TableCall> out;
    for (const TableCall& c : D().calls) {
        for (TableOp op : ops) {
            if (c.op == op) {
                out.push_back(c);
                // Stops at the first match, so an operation listed twice does not copy the call
                // twice.
                break;
            }
        }
    }
    return out;
}

const char* TableOpName(TableOp op) {
    // Indexed by the enum's value, so the order here must follow that of TableOp.
    static const char* const kNames[] = {
        "open",     "create", "read", "write",  "lock",     "drop-cache", "truncate",  "sync",
        "sync-dir", "rename", "link", "remove", "set-mode", "info",       "path-info", "close",
    };
    return kNames[static_cast<int>(op)];
}

int TableFileOf(const std::string& path) {
    return FileOfPath(path);
}
