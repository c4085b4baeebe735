#include "render/GraphicsManager.h"

#include <memory>   // Required for: std::unique_ptr
#include <utility>  // Required for: std::move
#include <vector>

#include "engine/Log.h"
#include "platform/win32/AsciiCase.h"
#include "render/Font.h"
#include "render/Style.h"

namespace {

// The three lists live for the whole run and own their fonts and styles:
// Shutdown deletes them, and a run that ends without it (the display gone,
// an exit from inside a library) still frees them with the lists.
std::vector<std::unique_ptr<CFont>>& Fonts()
{
    static std::vector<std::unique_ptr<CFont>> fonts;
    return fonts;
}

std::vector<std::unique_ptr<CStyle>>& Styles()
{
    static std::vector<std::unique_ptr<CStyle>> styles;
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
    auto font = std::make_unique<CFont>();
    font->Load(path);
    Fonts().push_back(std::move(font));
    return true;
}

bool IGraphicsManager::AddStyle(const TiXmlElement* element)
{
    auto style = std::make_unique<CStyle>();
    if (!style->Load(element)) {
        WriteLogEntry(LOG_ERROR, 2, "IGraphicsManager:  Could not load style. (G)");
        return false;
    }
    Styles().push_back(std::move(style));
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
    return Fonts().empty() ? nullptr : Fonts().front().get();
}

CFont* IGraphicsManager::FindFont(const char* name)
{
    if (name == nullptr) {
        return GetDefaultFont();
    }
    // Font names compare without regard to the case of ASCII letters only.
    for (const std::unique_ptr<CFont>& font : Fonts()) {
        if (EqualsNoCase(font->GetName(), name)) {
            return font.get();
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
    for (const std::unique_ptr<CStyle>& style : Styles()) {
        if (style->GetName() == name) {
            return style.get();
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
    // In list order, fonts first.
    for (std::unique_ptr<CFont>& font : Fonts()) {
        font.reset();
    }
    for (std::unique_ptr<CStyle>& style : Styles()) {
        style.reset();
    }
    Fonts().clear();
    Styles().clear();
    Predefines().clear();
}
