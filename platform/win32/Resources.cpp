/*
 * Keeps the program's resource blobs in one process-wide list and answers the Win32 resource calls
 * from it. RegisterResourceBlob adds or replaces an entry, and Find matches name and type through
 * normalised keys. The HRSRC and HGLOBAL handles given out are pointers to list entries, so
 * LoadResource passes the handle through and LockResource and SizeofResource read the entry's
 * fields.
 */
#include "platform/win32/Resources.h"

#include <list>    // Required for: std::list
#include <string>  // Required for: std::string

namespace {

// A resource name or type: an integer id, or a text kept in upper case as the
// original keeps it.
struct ResourceKey {
    bool isId = false;
    WORD id = 0;
    std::string text;
};

struct ResourceBlob {
    ResourceKey name;
    ResourceKey type;
    const void* data = nullptr;
    DWORD size = 0;
};

// Integer ids keep the low word of the pointer; text is copied with its ASCII letters upper-cased,
// so "Icon" and "ICON" give equal keys while bytes outside a to z stay as they are.
ResourceKey MakeKey(LPCSTR value)
{
    ResourceKey key;
    if (IS_INTRESOURCE(value)) {
        key.isId = true;
        key.id = WORD(uintptr_t(value));
    } else {
        key.text = value;
        for (char& c : key.text) {
            if (c >= 'a' && c <= 'z') {
                c = char(c - 'a' + 'A');
            }
        }
    }
    return key;
}

// An id never equals a text key, even when the text spells the number: MAKEINTRESOURCEA(101) and
// "101" are different keys.
bool SameKey(const ResourceKey& a, const ResourceKey& b)
{
    return a.isId == b.isId && (a.isId ? a.id == b.id : a.text == b.text);
}

// Built on first use, so blobs registered from other static initialisers
// find it ready. A list keeps the HRSRC pointers stable.
std::list<ResourceBlob>& Table()
{
    static std::list<ResourceBlob> table;
    return table;
}

// Linear search returning the first match; RegisterResourceBlob keeps at most one entry per name
// and type, so the first match is the only one.
ResourceBlob* Find(LPCSTR name, LPCSTR type)
{
    if (!name || !type) {
        return nullptr;
    }
    ResourceKey nameKey = MakeKey(name);
    ResourceKey typeKey = MakeKey(type);
    for (ResourceBlob& blob : Table()) {
        if (SameKey(blob.name, nameKey) && SameKey(blob.type, typeKey)) {
            return &blob;
        }
    }
    return nullptr;
}

}  // namespace

HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type)
{
    return reinterpret_cast<HRSRC>(Find(name, type));
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    return resource;
}

LPVOID LockResource(HGLOBAL loaded)
{
    if (!loaded) {
        return nullptr;
    }
    return const_cast<void*>(static_cast<ResourceBlob*>(loaded)->data);
}

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    if (!resource) {
        return 0;
    }
    return reinterpret_cast<ResourceBlob*>(resource)->size;
}

void RegisterResourceBlob(LPCSTR name, LPCSTR type, const void* data, DWORD size)
{
    if (!name || !type) {
        return;
    }
    // Replacing in place keeps any HRSRC already handed out pointing at the same entry, which now
    // reports the new bytes and size.
    if (ResourceBlob* existing = Find(name, type)) {
        existing->data = data;
        existing->size = size;
        return;
    }
    ResourceBlob blob;
    blob.name = MakeKey(name);
    blob.type = MakeKey(type);
    blob.data = data;
    blob.size = size;
    Table().push_back(blob);
}

void UnregisterResourceBlob(LPCSTR name, LPCSTR type)
{
    ResourceBlob* blob = Find(name, type);
    if (!blob) {
        return;
    }
    // Erasing from a list leaves every other entry, and the handles to it, where it is; handles to
    // the removed blob must not be used afterwards.
    for (auto it = Table().begin(); it != Table().end(); ++it) {
        if (&*it == blob) {
            Table().erase(it);
            return;
        }
    }
}
