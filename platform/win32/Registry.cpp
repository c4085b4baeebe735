#include "platform/win32/Registry.h"

#include <fcntl.h>     // Required for: open
#include <sys/stat.h>  // Required for: mkdir, stat
#include <unistd.h>    // Required for: fsync, close, write

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

// False when the file exists but cannot be read (or there is no location):
// writers must then leave it alone. A missing file is an empty table.
bool Load(KeyTable& keys)
{
    keys.clear();
    const std::string& path = RegistryFile();
    if (path.empty())
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        struct stat info;
        return stat(path.c_str(), &info) != 0 && errno == ENOENT;
    }
    std::string line;
    Key* current = nullptr;
    while (std::getline(in, line)) {
        // Files edited on another system may end their lines in CR LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string name = Unescape(line.substr(1, line.size() - 2));
            Key& key = keys[Lower(name)];
            key.name = name;
            current = &key;
            continue;
        }
        const size_t eq = line.find('=');
        const size_t colon = line.find(':', eq == std::string::npos ? 0 : eq);
        if (current == nullptr || eq == std::string::npos || colon == std::string::npos)
            continue;
        Value value;
        value.type = static_cast<DWORD>(std::strtoul(line.substr(eq + 1, colon - eq - 1).c_str(), nullptr, 10));
        const std::string hex = line.substr(colon + 1);
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            value.bytes.push_back(static_cast<BYTE>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
        current->values[Unescape(line.substr(0, eq))] = value;
    }
    return !in.bad();
}

// False when the file cannot be read whole.
bool ReadWhole(const std::string& path, std::string& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    data = text.str();
    return !in.bad();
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

// Replaces the file in one step: a reader (or a crash) sees the old file or
// the new one, never a part of either.
bool Save(const KeyTable& keys)
{
    const std::string dir = ConfigDirectory();
    if (dir.empty())
        return false;
    const size_t slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0)
        mkdir(dir.substr(0, slash).c_str(), 0700);
    mkdir(dir.c_str(), 0700);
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
    // A name of its own per writer, so two programs saving at once never
    // write into one temporary file.
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, data) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    SyncDirectory(dir);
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
    KeyTable keys;
    if (!Load(keys))
        return ERROR_ACCESS_DENIED;
    auto found = keys.find(Lower(subKey));
    if (found == keys.end())
        return ERROR_FILE_NOT_FOUND;
    *result = reinterpret_cast<HKEY>(new OpenKey{found->first, found->second.name, {}});
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD /*reserved*/, LPSTR /*keyClass*/, DWORD /*options*/,
                        REGSAM /*access*/, void* /*security*/, PHKEY result, DWORD* disposition)
{
    if (!IsRoot(key) || subKey == nullptr || result == nullptr)
        return ERROR_INVALID_PARAMETER;
    KeyTable keys;
    if (!Load(keys))
        return ERROR_ACCESS_DENIED;
    const std::string id = Lower(subKey);
    const bool exists = keys.find(id) != keys.end();
    if (!exists) {
        keys[id].name = subKey;
        if (!Save(keys))
            return ERROR_ACCESS_DENIED;
    }
    if (disposition != nullptr)
        *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = reinterpret_cast<HKEY>(new OpenKey{id, keys[id].name, {}});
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
        KeyTable keys;
        if (!Load(keys))
            return ERROR_ACCESS_DENIED;
        auto k = keys.find(open->keyId);
        if (k == keys.end())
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
    KeyTable keys;
    if (!Load(keys))
        return ERROR_ACCESS_DENIED;
    Key& stored = keys[open->keyId];
    if (stored.name.empty())
        stored.name = open->name;
    for (auto& value : open->pending)
        stored.values[value.first] = std::move(value.second);
    return Save(keys) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

std::string Win32KeepRegistryCopy()
{
    const std::string path = RegistryFile();
    std::string data;
    if (path.empty() || !ReadWhole(path, data))
        return std::string();
    const std::string dir = ConfigDirectory();
    for (int n = 1; n <= 999; ++n) {
        const std::string copy = dir + "/registry-damaged" + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".txt";
        // Created only where no file is: a copy kept earlier stays as it is.
        const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST)
                return std::string();
            std::string kept;
            if (ReadWhole(copy, kept) && kept == data)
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
