/*
 * Keeps the registered dialog templates, strings and icon groups in maps keyed by id, and converts
 * dialog units to pixels. Lookups hand out pointers into the maps.
 */
#include "platform/mfc/ResourceTable.h"

#include <map>

namespace {

// Base units of the templates' font at 96 dots per inch.
const int BASE_UNIT_X = 6;
const int BASE_UNIT_Y = 13;

struct Tables {
    std::map<int, DialogTemplate> dialogs;
    std::map<UINT, std::string> strings;
    std::map<int, IconGroup> icons;
};

// Built on first use: registrations come from static initialisers.
Tables& T()
{
    static Tables tables;
    return tables;
}

// Scales through a 64-bit product and rounds halves away from zero, e.g. 10 * 6 / 4 = 62 / 4 = 15
// and -3 * 6 / 4 = -20 / 4 = -5.
int MulDiv(int value, int numerator, int denominator)
{
    const long long product = (long long)value * numerator;
    const long long half = denominator / 2;
    return (int)(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

void AfxRegisterDialogTemplate(const DialogTemplate& dialog)
{
    // The map's operator[] overwrites an existing entry in place, so a pointer returned earlier by
    // AfxFindDialogTemplate stays valid but then sees the new template.
    T().dialogs[dialog.id] = dialog;
}

void AfxRegisterString(UINT id, const char* text)
{
    T().strings[id] = text != nullptr ? text : "";
}

void AfxRegisterIconGroup(const IconGroup& group)
{
    T().icons[group.id] = group;
}

const DialogTemplate* AfxFindDialogTemplate(int id)
{
    auto found = T().dialogs.find(id);
    return found != T().dialogs.end() ? &found->second : nullptr;
}

std::string AfxLoadString(UINT id)
{
    auto found = T().strings.find(id);
    return found != T().strings.end() ? found->second : std::string();
}

const IconGroup* AfxFindIconGroup(int id)
{
    auto found = T().icons.find(id);
    return found != T().icons.end() ? &found->second : nullptr;
}

bool AfxFindBlob(int id, LPCSTR type, const void** data, DWORD* size)
{
    HRSRC res = FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
    const void* bytes = res != nullptr ? LockResource(LoadResource(nullptr, res)) : nullptr;
    const DWORD length = res != nullptr ? SizeofResource(nullptr, res) : 0;
    // A missing resource and a zero-length one both give false; the output arguments are written
    // only on success.
    if (bytes == nullptr || length == 0)
        return false;
    *data = bytes;
    *size = length;
    return true;
}

int AfxDialogUnitsToPixelsX(int units)
{
    // A quarter of the base unit per dialog unit, e.g. 200 units * 6 = 1200, + 2 = 1202, / 4 = 300
    // pixels.
    return MulDiv(units, BASE_UNIT_X, 4);
}

int AfxDialogUnitsToPixelsY(int units)
{
    // An eighth of the base unit per dialog unit, e.g. 100 units * 13 = 1300, + 4 = 1304, / 8 =
    // 163 pixels.
    return MulDiv(units, BASE_UNIT_Y, 8);
}
