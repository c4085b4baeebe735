#include "platform/win32/Registry.h"

#include <fcntl.h>     // Required for: open
#include <sys/stat.h>  // Required for: mkdir
#include <unistd.h>    // Required for: fsync, close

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

struct OpenKey {
    std::string keyId;
};

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string ConfigDirectory()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/Plindor";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.config/Plindor";
}

std::string g_path;

const std::string& RegistryFile()
{
    g_path = ConfigDirectory() + "/registry.txt";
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

std::map<std::string, Key> Load()
{
    std::map<std::string, Key> keys;
    std::ifstream in(RegistryFile());
    std::string line;
    Key* current = nullptr;
    while (std::getline(in, line)) {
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
    return keys;
}

bool Save(const std::map<std::string, Key>& keys)
{
    const std::string dir = ConfigDirectory();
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
    const std::string temp = path + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = write(fd, data.data() + written, data.size() - written);
        if (n <= 0) {
            close(fd);
            std::remove(temp.c_str());
            return false;
        }
        written += static_cast<size_t>(n);
    }
    const bool synced = fsync(fd) == 0;
    close(fd);
    if (!synced || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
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
    const std::map<std::string, Key> keys = Load();
    if (keys.find(Lower(subKey)) == keys.end())
        return ERROR_FILE_NOT_FOUND;
    *result = reinterpret_cast<HKEY>(new OpenKey{Lower(subKey)});
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD /*reserved*/, LPSTR /*keyClass*/, DWORD /*options*/,
                        REGSAM /*access*/, void* /*security*/, PHKEY result, DWORD* disposition)
{
    if (!IsRoot(key) || subKey == nullptr || result == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::map<std::string, Key> keys = Load();
    const std::string id = Lower(subKey);
    const bool exists = keys.find(id) != keys.end();
    if (!exists) {
        keys[id].name = subKey;
        if (!Save(keys))
            return ERROR_ACCESS_DENIED;
    }
    if (disposition != nullptr)
        *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = reinterpret_cast<HKEY>(new OpenKey{id});
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* /*reserved*/, DWORD* type, BYTE* data, DWORD* size)
{
    OpenKey* open = FromHandle(key);
    if (open == nullptr)
        return ERROR_INVALID_HANDLE;
    const std::map<std::string, Key> keys = Load();
    auto k = keys.find(open->keyId);
    if (k == keys.end())
        return ERROR_FILE_NOT_FOUND;
    auto v = k->second.values.find(valueName != nullptr ? valueName : "");
    if (v == k->second.values.end())
        return ERROR_FILE_NOT_FOUND;
    const DWORD needed = static_cast<DWORD>(v->second.bytes.size());
    if (type != nullptr)
        *type = v->second.type;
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
        std::memcpy(data, v->second.bytes.data(), needed);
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
    std::map<std::string, Key> keys = Load();
    auto k = keys.find(open->keyId);
    if (k == keys.end())
        return ERROR_FILE_NOT_FOUND;
    Value value;
    value.type = type;
    if (size > 0)
        value.bytes.assign(data, data + size);
    k->second.values[valueName != nullptr ? valueName : ""] = value;
    return Save(keys) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LSTATUS RegCloseKey(HKEY key)
{
    OpenKey* open = FromHandle(key);
    if (open == nullptr)
        return ERROR_INVALID_HANDLE;
    delete open;
    return ERROR_SUCCESS;
}
