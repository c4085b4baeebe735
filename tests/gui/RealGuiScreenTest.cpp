// The game's own GUI file and skin on the GL device at 640 x 480 (GUI scale
// 0.625): the file dialog it loads, opened on a scratch folder and driven by
// mouse messages, and the four composite controls in the game's skin. The
// frames are saved as filedialog-screenshot.png and composites-screenshot.png
// in the screenshots folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ArchiveFile.h"
#include "engine/SystemTimer.h"
#include "gui/FileDialog.h"
#include "gui/Image.h"
#include "gui/controls/Button.h"
#include "gui/controls/ComboBox.h"
#include "gui/controls/EditLine.h"
#include "gui/controls/Label.h"
#include "gui/controls/ListBox.h"
#include "gui/controls/ScrollBar.h"
#include "tests/support/GuiStack.h"
#include "tests/gui/RealGuiFixture.h"
#include "tests/support/ScratchDirectory.h"

using testsupport::GuiStack;

namespace {

struct Results {
    std::vector<int> results;
    static void Record(int result, void* user) { static_cast<Results*>(user)->results.push_back(result); }
};

class RealGuiOnScreen : public guitest::RealGuiFixture {
protected:
    // Lets lead-ins and lead-outs run out.
    void Settle()
    {
        for (int i = 0; i < 20; ++i) gui->Update(0.02f);
    }
    // A click at timer time t (the list boxes tell double clicks by it).
    static void ClickAt(int x, int y, double t)
    {
        GetSystemTimer().m_lastTime = t;
        GuiStack::Click(x, y);
    }
    static void ClickCentre(const CControl* control, double t)
    {
        ClickAt((control->GetLeft() + control->GetRight()) / 2, (control->GetTop() + control->GetBottom()) / 2, t);
    }
};

// The scratch folder the dialog is opened on.
class ScratchTree {
public:
    ScratchTree()
    {
        m_folder.MakeFolder("maps");
        std::vector<std::string> files = {"b-song.ogg", "a-notes.txt", "levels/deep.lvl"};
        for (int i = 1; i <= 10; ++i) files.push_back("tune-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ogg");
        for (const std::string& file : files) m_folder.Write(file, "x");
    }

    bool Ready() const { return !m_folder.Path().empty(); }
    // The folder as the dialog's paths spell it.
    std::string Win32(const std::string& relative = "") const
    {
        std::string path = relative.empty() ? m_folder.Path() : m_folder.File(relative);
        for (char& c : path)
            if (c == '/') c = '\\';
        return path;
    }

private:
    testsupport::ScratchDirectory m_folder{"dialog"};
};

}  // namespace

TEST_F(RealGuiOnScreen, FileDialogOpensListsWalksAndReturnsThePath)
{
    ScratchTree tree;
    ASSERT_TRUE(tree.Ready());
    CFileDialog* dialog = gui->GetFileDialog();
    ASSERT_NE(dialog, nullptr);
    CForm* form = gui->GetForm(dialog->GetForm().index);
    ASSERT_NE(form, nullptr) << "gui.xml names no file dialog";
    EXPECT_EQ(form->GetName(), FILE_DIALOG_FORM_NAME);
    const auto control = [&](const char* name) { return gui->GetControl(FILE_DIALOG_FORM_NAME, name); };
    EXPECT_EQ(control("ok")->GetCallback(), CFileDialog::OnFileDialogOk);
    EXPECT_EQ(control("xclose")->GetCallback(), CFileDialog::OnFileDialogCancel);
    auto* files = dynamic_cast<CListBox*>(control("FileList"));
    auto* drives = dynamic_cast<CListBox*>(control("DriveList"));
    auto* fileName = dynamic_cast<CEditLine*>(control("FileName"));
    auto* filePath = dynamic_cast<CEditLine*>(control("FilePath"));
    ASSERT_TRUE(files && drives && fileName && filePath);
    const auto listed = [&]() {
        std::vector<std::string> texts;
        for (size_t i = 0; i < files->GetItemCount(); ++i)
            texts.push_back(files->GetItem(i)->GetControl("ItemText")->GetText());
        return texts;
    };
    const auto item = [&](const std::string& text) -> const CControl* {
        for (size_t i = 0; i < files->GetItemCount(); ++i) {
            const CControl* label = files->GetItem(i)->GetControl("ItemText");
            if (label->GetText() == text) return label;
        }
        ADD_FAILURE() << "no item " << text;
        return nullptr;
    };

    Results results;
    EXPECT_FALSE(form->IsVisible());
    ASSERT_TRUE(dialog->Open({tree.Win32(), tree.Win32("levels")}, Results::Record, &results));
    EXPECT_TRUE(form->IsVisible());
    EXPECT_EQ(gui->GetTopModal(), dialog->GetForm().index);
    // Centred on the screen.
    EXPECT_NEAR(form->GetX() + form->GetLoadedWidth() * GUI_SCALE / 2.0f, 320.0f, 1.0f);
    EXPECT_NEAR(form->GetY() + form->GetLoadedHeight() * GUI_SCALE / 2.0f, 240.0f, 1.0f);
    Settle();
    GuiStack::Move(100, 470);
    Save(Frame(), "filedialog-screenshot.png");

    // Folders first, then files, each in the listing's order; the listing
    // is longer than the list, so its bar is on.
    std::vector<std::string> expected = {".", "..", "levels", "maps", "a-notes.txt", "b-song.ogg"};
    for (int i = 1; i <= 10; ++i) expected.push_back("tune-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ogg");
    EXPECT_EQ(listed(), expected);
    EXPECT_TRUE(files->IsScrollBarActive());
    ASSERT_EQ(drives->GetItemCount(), 2u);
    EXPECT_EQ(drives->GetItem(1)->GetControl("ItemText")->GetText(), "levels");

    // Into a folder and back with double clicks at the items' places.
    ClickCentre(item("levels"), 100.0);
    ClickCentre(item("levels"), 100.1);
    EXPECT_EQ(dialog->GetDrive(0)->path, tree.Win32("levels"));
    EXPECT_EQ(listed(), (std::vector<std::string>{".", "..", "deep.lvl"}));
    ClickCentre(item(".."), 110.0);
    ClickCentre(item(".."), 110.1);
    EXPECT_EQ(dialog->GetDrive(0)->path, tree.Win32());
    EXPECT_EQ(listed(), expected);

    // One click picks a file; OK returns its path and closes the dialog.
    ClickCentre(item("b-song.ogg"), 120.0);
    EXPECT_EQ(fileName->GetEditText(), "b-song.ogg");
    EXPECT_EQ(filePath->GetEditText(), tree.Win32("b-song.ogg"));
    EXPECT_TRUE(results.results.empty());
    ClickCentre(control("ok"), 130.0);
    EXPECT_EQ(results.results, std::vector<int>{FILEDLG_RESULT_OK});
    EXPECT_EQ(dialog->GetFilePath(), tree.Win32("b-song.ogg"));
    EXPECT_EQ(dialog->GetDriveCount(), 0);
    EXPECT_EQ(files->GetItemCount(), 0u);
    Settle();
    EXPECT_FALSE(form->IsVisible());
    EXPECT_EQ(gui->GetTopModal(), -1);

    // Opened again it starts afresh; a drive line lists its folder, and the
    // close cross cancels.
    ASSERT_TRUE(dialog->Open({tree.Win32(), tree.Win32("levels")}, Results::Record, &results));
    Settle();
    EXPECT_EQ(fileName->GetEditText(), "");
    ClickCentre(drives->GetItem(1)->GetControl("ItemText"), 140.0);
    EXPECT_EQ(dialog->GetCurrentDrive(), 1);
    EXPECT_EQ(listed(), (std::vector<std::string>{".", "..", "deep.lvl"}));
    ClickCentre(control("xclose"), 150.0);
    EXPECT_EQ(results.results, (std::vector<int>{FILEDLG_RESULT_OK, FILEDLG_RESULT_CANCEL}));

    // Without a folder there is nothing to open.
    EXPECT_FALSE(dialog->Open({}, Results::Record, &results));
}

TEST_F(RealGuiOnScreen, CompositeControlsInTheSkinDrawWhereTheyAreHit)
{
    ResourceHandle panel = gui->LoadForm(testsupport::GuiFixture("tree/composites.xml").c_str());
    ASSERT_TRUE(panel.valid);
    auto* combo = dynamic_cast<CComboBox*>(gui->GetControl("Composites", "Mode"));
    auto* list = dynamic_cast<CListBox*>(gui->GetControl("Composites", "Levels"));
    auto* bar = dynamic_cast<CScrollBar*>(gui->GetControl("Composites", "Volume"));
    ASSERT_TRUE(combo && list && bar && combo->GetList());
    for (const char* mode : {"Windowed", "Full screen", "Small window"}) {
        CForm* choice = combo->GetList()->AddItem(0);
        ASSERT_NE(choice, nullptr);
        dynamic_cast<CLabel*>(choice->GetControl("ItemText"))->SetText(mode);
    }
    list->m_fillFlag = 1;
    for (int i = 0; i < 14; ++i) {
        CForm* entry = list->AddItem(i < 3 ? 0 : 1);
        ASSERT_NE(entry, nullptr);
        dynamic_cast<CLabel*>(entry->GetControl("ItemText"))->SetText(i < 3 ? "Level pack " + std::to_string(i + 1)
                                                                            : "song-" + std::to_string(i) + ".ogg");
    }
    list->m_fillFlag = 0;
    list->Layout();
    ASSERT_TRUE(list->IsScrollBarActive());
    gui->ShowFormAt(panel, 0, 0, true);
    Settle();
    GuiStack::Move(630, 470);
    const std::vector<uint32_t> closed = Frame();

    // The drop button at its scaled place opens the list at its scaled clip,
    // and nothing is drawn below it.
    ClickCentre(combo->GetDropButton(), 200.0);
    ASSERT_TRUE(combo->IsDropped());
    GuiStack::Move(630, 470);
    const std::vector<uint32_t> dropped = Frame();
    Save(dropped, "combo-dropped-screenshot.png");
    CListBox* choices = combo->GetList();
    EXPECT_TRUE(Differs(closed, dropped, choices->GetClipLeft(), choices->GetClipTop(), choices->GetClipRight(),
                        choices->GetClipBottom()));
    EXPECT_FALSE(Differs(closed, dropped, choices->GetLeft(), choices->GetBottom() + 1, choices->GetRight(),
                         choices->GetBottom() + 8));

    // Its second line, where it is drawn, picks that choice and closes it.
    const CControl* second = choices->GetItem(1)->GetControl("ItemText");
    ClickCentre(second, 205.0);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->m_selectedIndex, 1);
    EXPECT_EQ(combo->GetLabelImage()->GetText(), "Full screen");

    // A press in the list's second row highlights that row, not the first.
    const int row = list->GetItemHeight(list->GetItem(1));
    const int top = list->GetClipTop() + row;
    ClickAt(list->GetClipLeft() + 10, top + row / 2, 210.0);
    EXPECT_EQ(list->m_selectedIndex, 1);
    GuiStack::Move(630, 470);
    const std::vector<uint32_t> picked = Frame();
    EXPECT_TRUE(Differs(closed, picked, list->GetClipLeft(), top, list->GetClipRight(), top + row));
    EXPECT_FALSE(Differs(closed, picked, list->GetClipLeft(), top - row + 1, list->GetClipRight(), top - 1));

    // A press in the bar's track pages the thumb along to its scaled place.
    const CButton* thumb = bar->GetThumb();
    const int thumbLeft = thumb->GetLeft();
    ClickAt(thumb->GetRight() + 4, (thumb->GetTop() + thumb->GetBottom()) / 2, 220.0);
    EXPECT_FLOAT_EQ(bar->m_value, 10.0f);
    EXPECT_GT(thumb->GetLeft(), thumbLeft);
    GuiStack::Move(630, 470);
    const std::vector<uint32_t> paged = Frame();
    EXPECT_TRUE(Differs(picked, paged, thumb->GetLeft(), thumb->GetTop(), thumb->GetRight(), thumb->GetBottom()));
    Save(paged, "composites-screenshot.png");
}
