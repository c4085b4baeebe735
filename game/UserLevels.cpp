/*
 * Finds the user levels and drives the main menu's "Mod" browser. FindUserLevels lists the folders
 * matching the pattern, loads each About.xml and keeps the ones ReadModInfo accepts. ScanMods
 * stores that list in the menu and enables or disables the main form's Mod button. ShowModPage
 * fills the browser form from m_currentMod, which NextMod and PreviousMod move with wrap-around.
 * OnModPlay copies the chosen entry's file into CurrentLevelPath and starts the game.
 */
#include "game/UserLevels.h"

#include <tinyxml.h>

#include "engine/ArchiveFile.h"
#include "app/MainLoop.h"
#include "game/MainMenuScreen.h"
#include "game/StartUp.h"
#include "gui/Control.h"
#include "gui/GUISystem.h"
#include "gui/TextFit.h"
#include "gui/controls/Label.h"
#include "gui/controls/PictureBox.h"
#include "platform/win32/Win32.h"

const char* const USER_LEVEL_PATTERN = "Mods\\*.*";

namespace {

std::string AttributeText(const TiXmlElement* element, const char* name)
{
    // A missing attribute gives an empty string, which is how a ModInfo field the About file does
    // not give stays empty.
    const char* value = element->Attribute(name);
    return value != nullptr ? std::string(value) : std::string();
}

CControl* ModControl(const char* name)
{
    CGUISystem* gui = GetGUISystem();
    // Null when there is no GUI system; the helpers below then do nothing.
    return gui != nullptr ? gui->GetControl("Mod", name) : nullptr;
}

void SetModLabel(const char* name, const std::string& text)
{
    // The cast also skips a control of that name that is not a label.
    if (auto* label = dynamic_cast<CLabel*>(ModControl(name)))
        label->SetText(FitLabelText(*label, text));
}

void EnableModControl(const char* name, bool enable)
{
    if (CControl* control = ModControl(name)) {
        if (enable)
            control->Enable();
        else
            control->Disable();
    }
}

}  // namespace

std::string FitLabelText(const CLabel& label, const std::string& text)
{
    return CutTextToLabel(label, text);
}

bool ReadModInfo(const TiXmlDocument& document, ModInfo& info)
{
    const TiXmlElement* about = document.FirstChildElement("About");
    if (about == nullptr)
        return false;
    info.title = AttributeText(about, "title");
    // The level file and the icon are looked up from the game folder and
    // stay inside it: a name that leaves it is logged and looked up by its
    // last component only.
    ReadDataPathAttribute(about, "file", info.file);
    ReadDataPathAttribute(about, "icon", info.icon);
    info.graphics = AttributeText(about, "graphics");
    info.music = AttributeText(about, "music");
    info.url = AttributeText(about, "url");
    // Succeeds even when the About element has none of the attributes, giving a record whose
    // fields are all empty.
    return true;
}

std::vector<ModInfo> FindUserLevels()
{
    std::vector<ModInfo> mods;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(USER_LEVEL_PATTERN, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return mods;
    do {
        // Only directories count, and any entry with the system attribute is skipped.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (entry.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0)
            continue;
        const std::string aboutPath = std::string("Mods\\") + entry.cFileName + "\\About.xml";
        // A folder linked in from elsewhere is a user level like any other;
        // a name holding backslashes (possible on this system) that would
        // climb out of the game folder is none.
        if (!IsConfinedName(aboutPath.c_str(), USER_LEVEL_PATTERN))
            continue;
        // The file is closed on every path, whether or not the load or the read succeeded, and
        // only readable entries are added.
        ArchiveFile file;
        TiXmlDocument document;
        if (LoadXmlDocument(file, document, aboutPath.c_str())) {
            ModInfo info;
            if (ReadModInfo(document, info))
                mods.push_back(info);
        }
        CloseArchiveFile(file);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return mods;
}

int NextModIndex(int current, int count)
{
    if (count <= 0)
        return -1;
    // With count 3, current 2 wraps to 0, and current -1 also gives 0.
    const int next = current + 1;
    return next < count ? next : 0;
}

int PreviousModIndex(int current, int count)
{
    if (count <= 0)
        return -1;
    // With count 3, current 0 wraps to 2, and current 5 gives previous 4, which is at or past the
    // count and so also becomes 2.
    const int previous = current - 1;
    // Also brings an index beyond the list back inside it.
    return previous < 0 || previous >= count ? count - 1 : previous;
}

void CMainMenuScreen::ScanMods()
{
    m_mods = FindUserLevels();
    CGUISystem* gui = GetGUISystem();
    CControl* button = gui != nullptr ? gui->GetControl("MainMenu", "Mod") : nullptr;
    if (!m_mods.empty()) {
        // An empty list leaves m_currentMod as it was; ShowModPage then only disables the
        // browser's buttons.
        m_currentMod = 0;
        if (button != nullptr)
            button->Enable();
    } else if (button != nullptr) {
        button->Disable();
    }
}

void CMainMenuScreen::ShowModPage()
{
    // All three buttons are disabled first, so an empty list or an out-of-range index leaves them
    // off.
    EnableModControl("Next", false);
    EnableModControl("Prev", false);
    EnableModControl("Play", false);
    if (m_mods.empty())
        return;
    EnableModControl("Prev", true);
    EnableModControl("Next", true);

    const int count = static_cast<int>(m_mods.size());
    // The counter is set before the range check, so an out-of-range index still shows its number,
    // while Play stays disabled and the picture and texts keep what they showed.
    SetModLabel("Label", std::to_string(m_currentMod + 1) + " of " + std::to_string(count));
    if (m_currentMod < 0 || m_currentMod >= count)
        return;
    EnableModControl("Play", true);

    const ModInfo& mod = m_mods[static_cast<size_t>(m_currentMod)];
    // A level without an icon gives an empty name: the box shows the texture
    // manager's stand-in for a missing picture.
    if (auto* picture = dynamic_cast<CPictureBox*>(ModControl("Pic")))
        picture->SetBitmap(mod.icon);
    SetModLabel("Title", mod.title);
    SetModLabel("Graphics", mod.graphics);
    SetModLabel("Music", mod.music);
    SetModLabel("Url", mod.url);
}

void CMainMenuScreen::NextMod()
{
    m_currentMod = NextModIndex(m_currentMod, static_cast<int>(m_mods.size()));
    ShowModPage();
}

void CMainMenuScreen::PreviousMod()
{
    m_currentMod = PreviousModIndex(m_currentMod, static_cast<int>(m_mods.size()));
    ShowModPage();
}

void CMainMenuScreen::OnModPlay(CControl* /*control*/, int event, void* user)
{
    CMainMenuScreen* menu = SubFormButton(event, user);
    if (menu == nullptr)
        return;
    const int count = static_cast<int>(menu->m_mods.size());
    if (menu->m_currentMod < 0 || menu->m_currentMod >= count)
        return;
    ShowLoadingScreen();
    menu->PlayClickSound();
    menu->HideMenuForm(MENU_FORM_MOD);
    // CurrentLevelPath must be set before StartGame, because the game screen reads the level named
    // there.
    CurrentLevelPath = menu->m_mods[static_cast<size_t>(menu->m_currentMod)].file;
    menu->StartGame();
}

void CMainMenuScreen::OnModCancel(CControl* /*control*/, int event, void* user)
{
    CMainMenuScreen* menu = SubFormButton(event, user);
    if (menu == nullptr)
        return;
    menu->PlayClickSound();
    // Cancel goes back to the main form, leaving the list and the selection unchanged.
    menu->HideMenuForm(MENU_FORM_MOD);
    menu->ShowMenuForm(MENU_FORM_MAIN);
}

void CMainMenuScreen::OnModNext(CControl* /*control*/, int event, void* user)
{
    CMainMenuScreen* menu = SubFormButton(event, user);
    if (menu == nullptr)
        return;
    menu->PlayClickSound();
    // Next and Prev both redraw the page through NextMod and PreviousMod, so the counter and the
    // details always match the new index.
    menu->NextMod();
}

void CMainMenuScreen::OnModPrev(CControl* /*control*/, int event, void* user)
{
    CMainMenuScreen* menu = SubFormButton(event, user);
    if (menu == nullptr)
        return;
    menu->PlayClickSound();
    menu->PreviousMod();
}
