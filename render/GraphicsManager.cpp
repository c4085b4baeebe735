#include "render/GraphicsManager.h"

#include <vector>

#include "engine/Log.h"
#include "platform/win32/AsciiCase.h"
#include "render/Font.h"
#include "render/Style.h"

namespace {

// The three lists live for the whole run; Shutdown deletes what they own.
std::vector<CFont*>& Fonts()
{
    static std::vector<CFont*> fonts;
    return fonts;
}

std::vector<CStyle*>& Styles()
{
    static std::vector<CStyle*> styles;
    return styles;
}

std::vector<GUIPredefine>& Predefines()
{
    static std::vector<GUIPredefine> predefines;
    return predefines;
}

}  // namespace

bool IGraphicsManager::AddFont(const char* path)
{
    CFont* font = new CFont();
    font->Load(path);
    Fonts().push_back(font);
    return true;
}

bool IGraphicsManager::AddStyle(const TiXmlElement* element)
{
    CStyle* style = new CStyle();
    if (!style->Load(element)) {
        WriteLogEntry(LOG_ERROR, 2, "IGraphicsManager:  Could not load style. (G)");
        delete style;
        return false;
    }
    Styles().push_back(style);
    return true;
}

bool IGraphicsManager::AddPredefine(const char* name, TiXmlElement* element)
{
    GUIPredefine predefine;
    predefine.name = name != nullptr ? name : "";
    predefine.element = element;
    Predefines().push_back(predefine);
    return true;
}

CFont* IGraphicsManager::GetDefaultFont()
{
    return Fonts().empty() ? nullptr : Fonts().front();
}

CFont* IGraphicsManager::FindFont(const char* name)
{
    if (name == nullptr) {
        return GetDefaultFont();
    }
    // Font names compare without regard to the case of ASCII letters only.
    for (CFont* font : Fonts()) {
        if (EqualsNoCase(font->GetName(), name)) {
            return font;
        }
    }
    WriteLogEntry(LOG_ERROR, 2, "IGraphicsManager:  Could not find font '%s'.", name);
    return GetDefaultFont();
}

CStyle* IGraphicsManager::FindStyle(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (CStyle* style : Styles()) {
        if (style->GetName() == name) {
            return style;
        }
    }
    WriteLogEntry(LOG_ERROR, 2, "IGraphicsManager:  Could not find style '%s'.", name);
    return nullptr;
}

TiXmlElement* IGraphicsManager::FindPredefine(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (const GUIPredefine& predefine : Predefines()) {
        if (predefine.name == name) {
            return predefine.element;
        }
    }
    return nullptr;
}

void IGraphicsManager::Shutdown()
{
    for (CFont* font : Fonts()) {
        delete font;
    }
    for (CStyle* style : Styles()) {
        delete style;
    }
    Fonts().clear();
    Styles().clear();
    Predefines().clear();
}
