#include "platform/win32/Registry.h"

#include <dirent.h>    // Required for: opendir, readdir
#include <fcntl.h>     // Required for: open
#include <sys/file.h>  // Required for: flock
#include <sys/stat.h>  // Required for: mkdir, stat
#include <unistd.h>    // Required for: fsync, close, write, read, unlink

#include <algorithm>  // Required for: std::max
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>      // Required for: clock_gettime
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>    // Required for: std::move
#include <vector>

#include "platform/win32/Files.h"
#include "platform/win32/Mutex.h"

namespace {

struct Value {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

// Key name (lower case, for the case-blind lookup) -> its values.
struct Key {
    std::string name;
    std::map<std::string, Value> values;
};

typedef std::map<std::string, Key> KeyTable;

struct OpenKey {
    std::string keyId;
    std::string name;  // as created, for a key that has vanished from the file since
    // Values set through this handle, stored when it is closed.
    std::map<std::string, Value> pending;
};

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Far beyond what the programs store (ten scores and two settings take about
// a kilobyte): a file past it is not read at all.
const off_t MAX_FILE_BYTES = off_t(16) * 1024 * 1024;
// How long a write waits for another program's write to end.
const DWORD LOCK_WAIT_MILLISECONDS = 5000;

// Why the last write failed, in the system's words.
std::string g_failure;
// Where an oversized file was moved, until a caller takes the notice.
std::string g_movedAside;

void NoteFailure(int error)
{
    g_failure = std::strerror(error);
}

// Empty when the user has no home to keep the file in.
std::string ConfigDirectory()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/Plindor";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return std::string();
    return std::string(home) + "/.config/Plindor";
}

std::string g_path;

const std::string& RegistryFile()
{
    const std::string dir = ConfigDirectory();
    g_path = dir.empty() ? std::string() : dir + "/registry.txt";
    return g_path;
}

// File format: "[key name]" lines, then "value name=type:hex bytes" lines.
// Value names are escaped so no '=' or line break can appear in them.
std::string Escape(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c == '%' || c == '=' || c < 0x20 || c == ']' || c == '[') {
            char buf[4];
            std::snprintf(buf, sizeof(buf), "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// One byte from two hex digits, read as strtoul reads the pair (so a damaged
// pair reads as it always has); the common case without the library call.
BYTE HexByte(const char* pair)
{
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    const int high = digit(pair[0]);
    const int low = digit(pair[1]);
    if (high >= 0 && low >= 0)
        return static_cast<BYTE>(high * 16 + low);
    const char text[3] = {pair[0], pair[1], '\0'};
    return static_cast<BYTE>(std::strtoul(text, nullptr, 16));
}

// Reads the file's lines into a table as they come, one after another.
class Parser {
public:
    explicit Parser(KeyTable& keys) : m_keys(keys) {}

    void Line(std::string& line)
    {
        // Files edited on another system may end their lines in CR LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string name = Unescape(line.substr(1, line.size() - 2));
            Key& key = m_keys[Lower(name)];
            key.name = name;
            m_current = &key;
            return;
        }
        const size_t eq = line.find('=');
        const size_t colon = line.find(':', eq == std::string::npos ? 0 : eq);
        if (m_current == nullptr || eq == std::string::npos || colon == std::string::npos)
            return;
        Value value;
        value.type = static_cast<DWORD>(std::strtoul(line.substr(eq + 1, colon - eq - 1).c_str(), nullptr, 10));
        value.bytes.reserve((line.size() - colon) / 2);
        for (size_t i = colon + 1; i + 2 <= line.size(); i += 2)
            value.bytes.push_back(HexByte(&line[i]));
        m_current->values[Unescape(line.substr(0, eq))] = std::move(value);
    }

private:
    KeyTable& m_keys;
    Key* m_current = nullptr;
};

enum ParseResult { PARSED, READ_FAILED, TOO_LARGE };

// Parses the open file line by line; a file that grows past the bound while
// it is read stops there.
ParseResult ParseFile(int fd, KeyTable& keys)
{
    Parser parser(keys);
    std::string line;
    char buffer[65536];
    off_t total = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            NoteFailure(errno);
            return READ_FAILED;
        }
        if (n == 0)
            break;
        total += n;
        if (total > MAX_FILE_BYTES)
            return TOO_LARGE;
        const char* next = buffer;
        const char* end = buffer + n;
        while (const char* newline = static_cast<const char*>(std::memchr(next, '\n', size_t(end - next)))) {
            line.append(next, newline);
            parser.Line(line);
            line.clear();
            next = newline + 1;
        }
        line.append(next, end);
    }
    if (!line.empty())
        parser.Line(line);
    return PARSED;
}

// What identifies one version of the file: every writer replaces it with a
// new file, and an edit in place changes its size or times.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified = {};
    timespec changed = {};

    bool operator==(const FileVersion& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

FileVersion VersionOf(const struct stat& info)
{
    FileVersion version;
    version.device = info.st_dev;
    version.inode = info.st_ino;
    version.size = info.st_size;
    version.modified = info.st_mtim;
    version.changed = info.st_ctim;
    return version;
}

// The file as last parsed (or written here). Every query reads the table, so
// it is parsed again only when the file is another one than the kept one.
struct ParsedFile {
    bool valid = false;
    bool ownWrite = false;  // this very file was written by this process
    bool settled = false;   // its times were settled when it was parsed
    // The folder's lock was last taken before it was parsed or written:
    // once it is taken again, another program may have written meanwhile in
    // a way the version does not show (an inode used again within one tick
    // of the file times), so what is read under a hold is read anew.
    uint64_t takings = 0;
    std::string path;
    FileVersion version;
    KeyTable keys;
};

ParsedFile& Parsed()
{
    static ParsedFile parsed;
    return parsed;
}

// A version changed within the last moments may change again within the
// same tick of the file times without a visible difference; one parsed
// after that cannot (a later change has a later time).
bool Settled(const FileVersion& version)
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t latest = std::max(version.modified.tv_sec, version.changed.tv_sec);
    return now.tv_sec - latest >= 2;
}

// Moves an oversized file out of the way (defined below); false, with the
// reason, when it stays where it is.
bool MoveOversizedAside(const std::string& path, const struct stat& seen);

// The stored table; null when the file exists but cannot be read (or there
// is no location), with the reason: writers must then leave it alone. A
// missing file, and anything there that is not a regular file, is an empty
// table. A file larger than MAX_FILE_BYTES is moved aside unread, and what is
// there after that is the table.
KeyTable* Load()
{
    ParsedFile& parsed = Parsed();
    const std::string& path = RegistryFile();
    if (path.empty()) {
        g_failure = "there is no folder for settings (HOME is not set)";
        return nullptr;
    }
    // Another program may put a new file in place of the one moved aside;
    // that one is read in the next round.
    for (int round = 0; round < 3; ++round) {
        HostOpenFailure failure = HOST_OPEN_NONE;
        const int fd = OpenRegularHostFile(path, &failure);
        if (fd < 0) {
            if (failure == HOST_OPEN_FAILED) {
                NoteFailure(errno);
                return nullptr;
            }
            parsed.valid = true;
            parsed.ownWrite = false;
            parsed.path = path;
            parsed.version = FileVersion();
            parsed.keys.clear();
            return &parsed.keys;
        }
        struct stat info;
        if (fstat(fd, &info) != 0) {
            NoteFailure(errno);
            close(fd);
            return nullptr;
        }
        if (info.st_size > MAX_FILE_BYTES) {
            close(fd);
            if (!MoveOversizedAside(path, info))
                return nullptr;
            continue;
        }
        const FileVersion version = VersionOf(info);
        if (parsed.valid && parsed.path == path && parsed.version == version && (parsed.ownWrite || parsed.settled) &&
            parsed.takings == Win32FolderLockTakings()) {
            close(fd);
            return &parsed.keys;
        }
        parsed.valid = false;
        parsed.keys.clear();
        const ParseResult read = ParseFile(fd, parsed.keys);
        close(fd);
        if (read != PARSED) {
            parsed.keys.clear();
            if (read == TOO_LARGE && MoveOversizedAside(path, info))
                continue;
            return nullptr;
        }
        parsed.valid = true;
        parsed.ownWrite = false;
        parsed.settled = Settled(version);
        parsed.takings = Win32FolderLockTakings();
        parsed.path = path;
        parsed.version = version;
        return &parsed.keys;
    }
    g_failure = "it was replaced again and again by files larger than 16 MB";
    return nullptr;
}

// The kept table no longer says what the file holds.
void Forget()
{
    Parsed().valid = false;
    Parsed().keys.clear();
}

// False when the file cannot be read whole (or is no regular file).
bool ReadWhole(const std::string& path, std::string& data)
{
    const int fd = OpenRegularHostFile(path);
    if (fd < 0)
        return false;
    data.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return n == 0;
        }
        data.append(buffer, static_cast<size_t>(n));
    }
}

bool WriteAll(int fd, const std::string& data)
{
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// The rename is durable only once the folder holding the name is synced.
void SyncDirectory(const std::string& dir)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// Makes the folder for the file and its parent, as far as they are missing.
void MakeFolders(const std::string& dir)
{
    const size_t slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0)
        mkdir(dir.substr(0, slash).c_str(), 0700);
    mkdir(dir.c_str(), 0700);
}

// The write lock, for the time of one write of the stand-in itself (or of
// moving a file aside): the mutex of the registry's folder, made first
// when it is missing. Every program writing here takes it, and a caller's
// own hold of it (a read and the write of what it made of it) nests it.
class HeldLock {
public:
    HeldLock()
    {
        const std::string dir = ConfigDirectory();
        if (dir.empty()) {
            g_failure = "there is no folder for settings (HOME is not set)";
            return;
        }
        MakeFolders(dir);
        m_mutex = CreateMutexA(nullptr, FALSE, dir.c_str());
        if (m_mutex == nullptr) {
            struct stat info;
            g_failure = std::strerror(stat(dir.c_str(), &info) != 0 ? errno : ENOTDIR);
            return;
        }
        const DWORD waited = WaitForSingleObject(m_mutex, LOCK_WAIT_MILLISECONDS);
        m_held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        if (waited == WAIT_TIMEOUT)
            g_failure = "another program kept it locked for 5 seconds";
        else if (!m_held)
            NoteFailure(errno);
    }
    ~HeldLock()
    {
        if (m_held)
            ReleaseMutex(m_mutex);
        if (m_mutex != nullptr)
            CloseHandle(m_mutex);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool Held() const { return m_held; }

private:
    HANDLE m_mutex = nullptr;
    bool m_held = false;
};

// The names beside the file that hold damaged stores: "registry-damaged.txt",
// then "registry-damaged-2.txt" and on.
const int MAX_DAMAGED_COPIES = 999;

std::string DamagedCopyPath(const std::string& dir, int n)
{
    return dir + "/registry-damaged" + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".txt";
}

// A rename that never replaces what is at the new name (EEXIST then); with a
// link and an unlink where the file system has no such rename.
int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (link(from.c_str(), to.c_str()) != 0)
        return -1;
    return unlink(from.c_str());
}

// Renamed, not copied: a file of that size is not read at all. Under the
// write lock, so that two programs finding it at once move it once.
bool MoveOversizedAside(const std::string& path, const struct stat& seen)
{
    HeldLock lock;
    if (!lock.Held())
        return false;
    bool moved = false;
    struct stat now;
    if (stat(path.c_str(), &now) != 0 || now.st_dev != seen.st_dev || now.st_ino != seen.st_ino) {
        moved = true;  // moved or replaced by another program meanwhile
    } else {
        const std::string dir = ConfigDirectory();
        g_failure = "it is larger than 16 MB and every name to move it to is taken";
        for (int n = 1; n <= MAX_DAMAGED_COPIES && !moved; ++n) {
            const std::string aside = DamagedCopyPath(dir, n);
            if (RenameNoReplace(path, aside) == 0) {
                moved = true;
                g_movedAside = aside;
                SyncDirectory(dir);
            } else if (errno != EEXIST) {
                g_failure = std::string("it is larger than 16 MB and could not be moved aside: ") + std::strerror(errno);
                break;
            }
        }
    }
    return moved;
}

// The temporary files of a write are the file's name, a dot and the six
// letters or digits that mkostemp puts in place of its X's.
const size_t TEMP_SUFFIX_LENGTH = 6;

bool IsTemporaryName(const std::string& name, const std::string& fileName)
{
    if (name.size() != fileName.size() + 1 + TEMP_SUFFIX_LENGTH || name.compare(0, fileName.size(), fileName) != 0 ||
        name[fileName.size()] != '.')
        return false;
    for (size_t i = fileName.size() + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// A writer holds a lock on its temporary file from its creation until the
// rename. One whose lock can be taken belongs to a write that was killed
// before its rename: it is removed, and nothing else is.
void RemoveAbandonedTemporaries(const std::string& dir, const std::string& fileName)
{
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr)
        return;
    std::vector<std::string> candidates;
    while (dirent* entry = readdir(listing)) {
        if (IsTemporaryName(entry->d_name, fileName))
            candidates.emplace_back(entry->d_name);
    }
    closedir(listing);
    for (const std::string& name : candidates) {
        const std::string path = dir + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat opened;
        struct stat named;
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            unlink(path.c_str());
        close(fd);
    }
}

// A temporary file of this write, created and locked; -1 when none can be
// made. A file removed as abandoned between its creation and the lock is
// given up and another one made.
int CreateTemporary(const std::string& path, std::string& temp)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        temp = path + ".XXXXXX";
        const int fd = mkostemp(&temp[0], O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat opened;
        struct stat named;
        if (flock(fd, LOCK_EX) != 0 || fstat(fd, &opened) != 0)
            return fd;  // no locks here: written unguarded, as before
        if (stat(temp.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            return fd;
        close(fd);
    }
    return -1;
}

// Replaces the file in one step: a reader (or a crash) sees the old file or
// the new one, never a part of either.
bool Save(const KeyTable& keys)
{
    const std::string dir = ConfigDirectory();
    if (dir.empty()) {
        g_failure = "there is no folder for settings (HOME is not set)";
        return false;
    }
    MakeFolders(dir);
    std::ostringstream text;
    for (const auto& entry : keys) {
        text << '[' << Escape(entry.second.name) << "]\n";
        for (const auto& v : entry.second.values) {
            text << Escape(v.first) << '=' << v.second.type << ':';
            for (BYTE b : v.second.bytes) {
                char buf[3];
                std::snprintf(buf, sizeof(buf), "%02x", b);
                text << buf;
            }
            text << '\n';
        }
    }
    const std::string data = text.str();
    const std::string path = RegistryFile();
    RemoveAbandonedTemporaries(dir, path.substr(path.rfind('/') + 1));
    // A name of its own per writer, so two programs saving at once never
    // write into one temporary file.
    std::string temp;
    const int fd = CreateTemporary(path, temp);
    if (fd < 0) {
        NoteFailure(errno);
        return false;
    }
    // Renamed while still open, so that its lock lasts until it has its
    // final name; the data is on disk once fsync has succeeded.
    struct stat written;
    const bool stored = WriteAll(fd, data) && fsync(fd) == 0 && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!stored)
        NoteFailure(errno);
    const bool known = stored && fstat(fd, &written) == 0;
    close(fd);
    if (!stored) {
        std::remove(temp.c_str());
        return false;
    }
    SyncDirectory(dir);
    // What was just written is what the next query would parse.
    ParsedFile& parsed = Parsed();
    if (known && &parsed.keys != &keys) {
        parsed.keys = keys;
    }
    parsed.valid = known;
    parsed.ownWrite = known;
    parsed.takings = Win32FolderLockTakings();
    parsed.path = path;
    if (known)
        parsed.version = VersionOf(written);
    return true;
}

OpenKey* FromHandle(HKEY key)
{
    if (key == nullptr || key == HKEY_CURRENT_USER)
        return nullptr;
    return reinterpret_cast<OpenKey*>(key);
}

bool IsRoot(HKEY key)
{
    return key == HKEY_CURRENT_USER;
}

}  // namespace

const char* Win32RegistryPath()
{
    return RegistryFile().c_str();
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM /*access*/, PHKEY result)
{
    if (!IsRoot(key) || subKey == nullptr || result == nullptr)
        return ERROR_INVALID_PARAMETER;
    const KeyTable* keys = Load();
    if (keys == nullptr)
        return ERROR_ACCESS_DENIED;
    auto found = keys->find(Lower(subKey));
    if (found == keys->end())
        return ERROR_FILE_NOT_FOUND;
    *result = reinterpret_cast<HKEY>(new OpenKey{found->first, found->second.name, {}});
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD /*reserved*/, LPSTR /*keyClass*/, DWORD /*options*/,
                        REGSAM /*access*/, void* /*security*/, PHKEY result, DWORD* disposition)
{
    if (!IsRoot(key) || subKey == nullptr || result == nullptr)
        return ERROR_INVALID_PARAMETER;
    KeyTable* keys = Load();
    if (keys == nullptr)
        return ERROR_ACCESS_DENIED;
    const std::string id = Lower(subKey);
    bool exists = keys->find(id) != keys->end();
    if (!exists) {
        // Made in what is stored once no other program is writing.
        HeldLock lock;
        keys = lock.Held() ? Load() : nullptr;
        if (keys == nullptr)
            return ERROR_ACCESS_DENIED;
        exists = keys->find(id) != keys->end();
        if (!exists) {
            (*keys)[id].name = subKey;
            if (!Save(*keys)) {
                Forget();
                return ERROR_ACCESS_DENIED;
            }
        }
    }
    if (disposition != nullptr)
        *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = reinterpret_cast<HKEY>(new OpenKey{id, (*keys)[id].name, {}});
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* /*reserved*/, DWORD* type, BYTE* data, DWORD* size)
{
    OpenKey* open = FromHandle(key);
    if (open == nullptr)
        return ERROR_INVALID_HANDLE;
    const std::string name = valueName != nullptr ? valueName : "";
    Value stored;
    auto pending = open->pending.find(name);
    if (pending != open->pending.end()) {
        stored = pending->second;
    } else {
        const KeyTable* keys = Load();
        if (keys == nullptr)
            return ERROR_ACCESS_DENIED;
        auto k = keys->find(open->keyId);
        if (k == keys->end())
            return ERROR_FILE_NOT_FOUND;
        auto v = k->second.values.find(name);
        if (v == k->second.values.end())
            return ERROR_FILE_NOT_FOUND;
        stored = v->second;
    }
    const DWORD needed = static_cast<DWORD>(stored.bytes.size());
    if (type != nullptr)
        *type = stored.type;
    if (data == nullptr) {
        if (size != nullptr)
            *size = needed;
        return ERROR_SUCCESS;
    }
    if (size == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (needed > 0)
        std::memcpy(data, stored.bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data, DWORD size)
{
    OpenKey* open = FromHandle(key);
    if (open == nullptr)
        return ERROR_INVALID_HANDLE;
    if (data == nullptr && size != 0)
        return ERROR_INVALID_PARAMETER;
    Value value;
    value.type = type;
    if (size > 0)
        value.bytes.assign(data, data + size);
    open->pending[valueName != nullptr ? valueName : ""] = value;
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    OpenKey* open = FromHandle(key);
    if (open == nullptr)
        return ERROR_INVALID_HANDLE;
    std::unique_ptr<OpenKey> owned(open);
    if (open->pending.empty())
        return ERROR_SUCCESS;
    // Put into what is stored once no other program is writing, so that no
    // value stored meanwhile is lost.
    HeldLock lock;
    KeyTable* keys = lock.Held() ? Load() : nullptr;
    if (keys == nullptr)
        return ERROR_ACCESS_DENIED;
    Key& stored = (*keys)[open->keyId];
    if (stored.name.empty())
        stored.name = open->name;
    for (auto& value : open->pending)
        stored.values[value.first] = std::move(value.second);
    if (!Save(*keys)) {
        Forget();
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

std::string Win32KeepRegistryCopy()
{
    const std::string path = RegistryFile();
    std::string data;
    if (path.empty() || !ReadWhole(path, data))
        return std::string();
    const std::string dir = ConfigDirectory();
    for (int n = 1; n <= MAX_DAMAGED_COPIES; ++n) {
        const std::string copy = DamagedCopyPath(dir, n);
        // Created only where no file is: a copy kept earlier stays as it is.
        const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST)
                return std::string();
            // Only a copy of the same size can hold the same bytes; a large
            // store moved aside there is not read.
            struct stat kept;
            std::string keptData;
            if (stat(copy.c_str(), &kept) == 0 && kept.st_size == static_cast<off_t>(data.size()) &&
                ReadWhole(copy, keptData) && keptData == data)
                return copy;
            continue;
        }
        const bool written = WriteAll(fd, data) && fsync(fd) == 0;
        if (close(fd) != 0 || !written) {
            std::remove(copy.c_str());
            return std::string();
        }
        SyncDirectory(dir);
        return copy;
    }
    return std::string();
}

std::string Win32TakeMovedRegistry()
{
    std::string moved;
    moved.swap(g_movedAside);
    return moved;
}

std::string Win32RegistryFailure()
{
    return g_failure;
}
