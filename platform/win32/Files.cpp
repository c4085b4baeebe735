#include "platform/win32/Files.h"

#include <dirent.h>    // Required for: opendir, readdir
#include <fcntl.h>     // Required for: open, fcntl, O_NONBLOCK
#include <sys/stat.h>  // Required for: stat, fstat
#include <unistd.h>    // Required for: close

#include <algorithm>  // Required for: std::sort
#include <cerrno>     // Required for: errno
#include <cstring>    // Required for: strnlen, memcpy
#include <ctime>      // Required for: clock_gettime
#include <utility>    // Required for: std::pair
#include <vector>     // Required for: std::vector

#include "platform/win32/AsciiCase.h"

namespace {

// Win32 paths hold at most 259 characters plus the terminator.
const size_t MAX_PATH_CHARS = MAX_PATH - 1;

bool IsUsablePath(const char* path)
{
    return path && path[0] != '\0' && strnlen(path, MAX_PATH) <= MAX_PATH_CHARS;
}

bool LessNoCase(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = LowerAscii(a[i]);
        char y = LowerAscii(b[i]);
        if (x != y) {
            return (unsigned char)x < (unsigned char)y;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;  // same letters: a fixed order between case variants
}

std::vector<std::string> SplitComponents(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// The host form of a Win32 path: separators become '/', and "." and ".."
// go by the text, each ".." taking the component before it off, as Windows
// takes them off before any file system sees the path. A ".." at the start
// of a relative path stays; at the root it stays at the root. A separator
// at the end stays.
std::string HostForm(const char* path)
{
    std::string mapped(path);
    for (char& c : mapped) {
        if (c == '\\') {
            c = '/';
        }
    }
    // Only a component that starts with a dot can be "." or "..".
    if (mapped.empty() || (mapped[0] != '.' && mapped.find("/.") == std::string::npos)) {
        return mapped;
    }
    const bool absolute = mapped[0] == '/';
    const bool folder = mapped.back() == '/';
    std::vector<std::string> kept;
    for (std::string& component : SplitComponents(mapped)) {
        if (component == ".") {
            continue;
        }
        if (component == "..") {
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
                continue;
            }
            if (absolute) {
                continue;
            }
        }
        kept.push_back(std::move(component));
    }
    std::string normal = absolute ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i) {
        normal += (i > 0 ? "/" : "") + kept[i];
    }
    if (normal.empty()) {
        return ".";
    }
    if (folder && normal.back() != '/') {
        normal += '/';
    }
    return normal;
}

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty()) {
        return name;
    }
    if (folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The names of a folder as last listed, with what identified the folder's
// contents then. A lookup that misses on disk lists the folders it passes
// (the working directory above all, once for the name and once for every
// search path), so a listing is kept while the folder is unchanged.
struct FolderListing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified = {};
    std::vector<std::string> names;
};

std::vector<std::pair<std::string, FolderListing>>& Listings()
{
    static std::vector<std::pair<std::string, FolderListing>> listings;
    return listings;
}

// The folder's names, listed again unless the kept listing still holds: same
// folder, same modification time, and that time far enough in the past that
// a change within the same clock tick cannot hide behind it.
const std::vector<std::string>* FolderNames(const std::string& folder)
{
    const std::string path = folder.empty() ? "." : folder;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return nullptr;
    }
    std::vector<std::pair<std::string, FolderListing>>& listings = Listings();
    FolderListing* kept = nullptr;
    for (auto& entry : listings) {
        if (entry.first == path) {
            kept = &entry.second;
            break;
        }
    }
    if (kept && kept->device == st.st_dev && kept->inode == st.st_ino &&
        kept->modified.tv_sec == st.st_mtim.tv_sec && kept->modified.tv_nsec == st.st_mtim.tv_nsec) {
        return &kept->names;
    }
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        return nullptr;
    }
    FolderListing listing;
    while (dirent* entry = readdir(dir)) {
        listing.names.emplace_back(entry->d_name);
    }
    closedir(dir);
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    const bool settled = now.tv_sec - st.st_mtim.tv_sec >= 2;
    if (!settled) {
        // Too fresh to trust: use this listing once and keep none.
        static std::vector<std::string> once;
        once = std::move(listing.names);
        if (kept) {
            kept->inode = 0;
        }
        return &once;
    }
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.modified = st.st_mtim;
    if (!kept) {
        if (listings.size() >= 64) {
            listings.erase(listings.begin());
        }
        listings.emplace_back(path, FolderListing());
        kept = &listings.back().second;
    }
    *kept = std::move(listing);
    return &kept->names;
}

// The entry of the folder whose name equals the component without regard to
// case; of several, the first in name order, so the choice does not depend on
// the directory's own order.
bool MatchComponent(const std::string& folder, const std::string& component, std::string& match)
{
    const std::vector<std::string>* names = FolderNames(folder);
    if (!names) {
        return false;
    }
    bool found = false;
    for (const std::string& name : *names) {
        if (EqualsNoCase(component, name.c_str())) {
            if (!found || name < match) {
                match = name;
                found = true;
            }
        }
    }
    return found;
}

// Resolves the mapped path component by component; false at the first
// component that exists in no case.
bool ResolveMapped(const std::string& mapped, std::string& resolved)
{
    if (Exists(mapped)) {
        resolved = mapped;
        return true;
    }
    std::string current = (!mapped.empty() && mapped[0] == '/') ? "/" : "";
    for (const std::string& component : SplitComponents(mapped)) {
        std::string candidate = Join(current, component);
        if (Exists(candidate)) {
            current = candidate;
            continue;
        }
        if (component == "." || component == "..") {
            return false;
        }
        std::string match;
        if (!MatchComponent(current, component, match)) {
            return false;
        }
        current = Join(current, match);
    }
    if (current.empty()) {
        return false;
    }
    resolved = current;
    return true;
}

bool HasWildcard(const std::string& text)
{
    return text.find_first_of("*?") != std::string::npos;
}

bool GlobNoCase(const char* pattern, const char* name)
{
    // Iterative matcher with one backtrack point for the last '*'.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && LowerAscii(*pattern) == LowerAscii(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

// A trailing ".*" also matches names without any extension, so "*.*" lists
// every entry, as the original does.
bool MatchesPattern(const std::string& pattern, const char* name)
{
    if (GlobNoCase(pattern.c_str(), name)) {
        return true;
    }
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0) {
        std::string shorter = pattern.substr(0, pattern.size() - 2);
        return GlobNoCase(shorter.c_str(), name);
    }
    return false;
}

struct FoundEntry {
    std::string name;
    DWORD attributes = 0;
    uint64_t size = 0;
    int64_t modified = 0;
};

struct FindState {
    std::vector<FoundEntry> entries;
    size_t next = 0;
};

bool DescribeEntry(const std::string& hostPath, const std::string& name, FoundEntry& out)
{
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0 || name.size() > MAX_PATH_CHARS) {
        return false;
    }
    out.name = name;
    out.attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (name.size() > 1 && name[0] == '.' && name != "..") {
        out.attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    out.size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    out.modified = int64_t(st.st_mtime);
    return true;
}

FILETIME ToFileTime(int64_t unixSeconds)
{
    // 100-nanosecond steps since 1601-01-01.
    uint64_t ticks = uint64_t(unixSeconds + 11644473600LL) * 10000000ULL;
    FILETIME time;
    time.dwLowDateTime = DWORD(ticks & 0xFFFFFFFFu);
    time.dwHighDateTime = DWORD(ticks >> 32);
    return time;
}

void FillFindData(const FoundEntry& entry, LPWIN32_FIND_DATAA data)
{
    memset(data, 0, sizeof(*data));
    data->dwFileAttributes = entry.attributes;
    data->ftLastWriteTime = ToFileTime(entry.modified);
    data->ftCreationTime = data->ftLastWriteTime;
    data->ftLastAccessTime = data->ftLastWriteTime;
    data->nFileSizeHigh = DWORD(entry.size >> 32);
    data->nFileSizeLow = DWORD(entry.size & 0xFFFFFFFFu);
    memcpy(data->cFileName, entry.name.c_str(), entry.name.size() + 1);
}

}  // namespace

bool ResolveHostPath(const char* path, std::string& hostPath)
{
    if (!IsUsablePath(path)) {
        return false;
    }
    return ResolveMapped(HostForm(path), hostPath);
}

std::string MapHostPath(const char* path)
{
    if (!path) {
        return std::string();
    }
    std::string mapped = HostForm(path);
    size_t slash = mapped.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return mapped;
    }
    std::string folder;
    if (!ResolveMapped(mapped.substr(0, slash), folder)) {
        return mapped;
    }
    return folder + mapped.substr(slash);
}

int OpenRegularHostFile(const std::string& hostPath, HostOpenFailure* failure)
{
    HostOpenFailure ignored = HOST_OPEN_NONE;
    HostOpenFailure& why = failure != nullptr ? *failure : ignored;
    // The type is known before the open: opening a FIFO waits for a writer,
    // and opening a device may already do something.
    struct stat before;
    if (hostPath.empty() || stat(hostPath.c_str(), &before) != 0) {
        why = HOST_OPEN_MISSING;
        return -1;
    }
    if (!S_ISREG(before.st_mode)) {
        why = HOST_OPEN_NOT_REGULAR;
        return -1;
    }
    // Something put there since the look must not block the open either.
    const int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = errno == ENOENT ? HOST_OPEN_MISSING : errno == ENXIO ? HOST_OPEN_NOT_REGULAR : HOST_OPEN_FAILED;
        return -1;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        why = HOST_OPEN_NOT_REGULAR;
        return -1;
    }
    // Readers of the descriptor (stdio, the sound library) expect blocking reads.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        why = HOST_OPEN_FAILED;
        return -1;
    }
    why = HOST_OPEN_NONE;
    return fd;
}

FILE* OpenHostFile(const char* path, const char* mode, HostOpenFailure* failure)
{
    HostOpenFailure ignored = HOST_OPEN_NONE;
    HostOpenFailure& why = failure != nullptr ? *failure : ignored;
    why = HOST_OPEN_MISSING;
    if (!IsUsablePath(path) || !mode) {
        return nullptr;
    }
    if (mode[0] == 'r') {
        std::string hostPath;
        if (!ResolveHostPath(path, hostPath)) {
            return nullptr;
        }
        const int fd = OpenRegularHostFile(hostPath, &why);
        if (fd < 0) {
            return nullptr;
        }
        FILE* file = fdopen(fd, mode);
        if (!file) {
            close(fd);
            why = HOST_OPEN_FAILED;
        }
        return file;
    }
    FILE* file = fopen(MapHostPath(path).c_str(), mode);
    if (!file) {
        why = HOST_OPEN_FAILED;
        return nullptr;
    }
    // fopen opens a directory on this platform; the original never does.
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(file);
        why = HOST_OPEN_NOT_REGULAR;
        return nullptr;
    }
    why = HOST_OPEN_NONE;
    return file;
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA findData)
{
    if (!IsUsablePath(pattern) || !findData) {
        return INVALID_HANDLE_VALUE;
    }
    std::string mapped = HostForm(pattern);
    size_t slash = mapped.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : mapped.substr(0, slash + 1);
    std::string last = slash == std::string::npos ? mapped : mapped.substr(slash + 1);

    auto state = new FindState;
    if (!HasWildcard(last)) {
        std::string hostPath;
        FoundEntry entry;
        if (ResolveMapped(mapped, hostPath)) {
            size_t cut = hostPath.find_last_of('/');
            std::string name = cut == std::string::npos ? hostPath : hostPath.substr(cut + 1);
            if (DescribeEntry(hostPath, name, entry)) {
                state->entries.push_back(entry);
            }
        }
    } else {
        std::string hostFolder = folder;
        bool haveFolder = folder.empty() || folder == "/" || ResolveMapped(folder, hostFolder);
        DIR* dir = haveFolder ? opendir(hostFolder.empty() ? "." : hostFolder.c_str()) : nullptr;
        if (dir) {
            std::vector<FoundEntry> dots;
            while (dirent* item = readdir(dir)) {
                if (!MatchesPattern(last, item->d_name)) {
                    continue;
                }
                FoundEntry entry;
                std::string name(item->d_name);
                if (!DescribeEntry(Join(hostFolder, name), name, entry)) {
                    continue;
                }
                if (name == "." || name == "..") {
                    dots.push_back(entry);
                } else {
                    state->entries.push_back(entry);
                }
            }
            closedir(dir);
            std::sort(state->entries.begin(), state->entries.end(),
                      [](const FoundEntry& a, const FoundEntry& b) { return LessNoCase(a.name, b.name); });
            std::sort(dots.begin(), dots.end(),
                      [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
            state->entries.insert(state->entries.begin(), dots.begin(), dots.end());
        }
    }
    if (state->entries.empty()) {
        delete state;
        return INVALID_HANDLE_VALUE;
    }
    FillFindData(state->entries[0], findData);
    state->next = 1;
    return state;
}

BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA findData)
{
    if (!search || search == INVALID_HANDLE_VALUE || !findData) {
        return FALSE;
    }
    auto state = static_cast<FindState*>(search);
    if (state->next >= state->entries.size()) {
        return FALSE;
    }
    FillFindData(state->entries[state->next++], findData);
    return TRUE;
}

BOOL FindClose(HANDLE search)
{
    if (!search || search == INVALID_HANDLE_VALUE) {
        return FALSE;
    }
    delete static_cast<FindState*>(search);
    return TRUE;
}
