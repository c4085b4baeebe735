// The file dialog over a real directory tree: loading and wiring its form,
// listing a drive's directory, walking with double clicks, choosing a file
// and closing with its result.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/FileDialog.h"
#include "gui/Form.h"
#include "gui/GUISystem.h"
#include "gui/controls/EditLine.h"
#include "gui/controls/ListBox.h"
#include "tests/support/ControlsTestSupport.h"
#include "tests/support/ScratchDirectory.h"

namespace {

// Records the results the dialog reports.
struct Results {
    // Appends each result the dialog passes to its callback, in call order. The void pointer must
    // point to a Results.
    std::vector<int> results;
    static void Record(int result, void* user) { static_cast<Results*>(user)->results.push_back(result); }
};

// Each test gets a scratch tree with three files at the top and one in "sub", plus a GUI system.
// It also gets a dialog loaded from the fixture form, with its two lists and two lines found by
// name and its result callback pointed at results.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stack.Ready());
        for (const char* file : {"alpha.txt", "beta.lvl", ".hidden", "sub/inner.txt"})
            scratch.Write(file, "x");
        // Expected paths below are built from root with backslash separators, matching how the
        // dialog joins paths.
        root = ToWin32(hostRoot);

        gui = std::make_unique<CGUISystem>();
        dialog = std::make_unique<CFileDialog>(gui.get());
        ASSERT_TRUE(dialog->LoadFileDialog(controlstest::Fixture("filedialog.xml").c_str()));
        files = dynamic_cast<CListBox*>(Control("FileList"));
        drives = dynamic_cast<CListBox*>(Control("DriveList"));
        fileName = dynamic_cast<CEditLine*>(Control("FileName"));
        filePath = dynamic_cast<CEditLine*>(Control("FilePath"));
        ASSERT_TRUE(files && drives && fileName && filePath);
        dialog->SetResultCallback(Results::Record, &results);
    }
    void TearDown() override
    {
        // The dialog is destroyed first because it was built on gui.
        dialog.reset();
        gui.reset();
    }

    static std::string ToWin32(std::string path)
    {
        for (char& c : path)
            if (c == '/') c = '\\';
        return path;
    }
    // Controls are looked up under the dialog's fixed form name, so this finds them only while
    // that form is loaded.
    CControl* Control(const char* name) { return gui->GetControl(FILE_DIALOG_FORM_NAME, name); }
    CForm* DialogForm() { return gui->GetForm(dialog->GetForm().index); }

    // The ItemText of every file-list item, in list order.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> texts;
        for (size_t i = 0; i < files->GetItemCount(); ++i)
            texts.push_back(files->GetItem(i)->GetControl("ItemText")->GetText());
        return texts;
    }
    // Selects the item with that text (as a click does) and raises the event.
    void Act(const std::string& text, int event)
    {
        // Starting from -1 lets the assertion catch a missing text. With duplicate texts the last
        // match wins.
        files->m_selectedIndex = -1;
        for (size_t i = 0; i < files->GetItemCount(); ++i)
            if (files->GetItem(i)->GetControl("ItemText")->GetText() == text) files->m_selectedIndex = static_cast<int>(i);
        ASSERT_GE(files->m_selectedIndex, 0) << text;
        files->RaiseEvent(event);
    }
    void OpenRoot()
    {
        // The root must come back as drive 0, so a test that calls this more than once has to
        // clear the drives in between.
        ASSERT_EQ(dialog->AddDrive(root), 0);
        ASSERT_TRUE(dialog->SetCurrentDrive(0));
        dialog->ListDirectory();
    }

    // Members are built in declaration order. hostRoot reads scratch.Path(), so scratch must stay
    // declared above it.
    controlstest::ControlsStack stack;
    testsupport::ScratchDirectory scratch{"filedialog"};
    const std::string hostRoot = scratch.Path();
    std::string root;
    std::unique_ptr<CGUISystem> gui;
    std::unique_ptr<CFileDialog> dialog;
    CListBox* files = nullptr;
    CListBox* drives = nullptr;
    CEditLine* fileName = nullptr;
    CEditLine* filePath = nullptr;
    Results results;
};

}  // namespace

TEST_F(FileDialogTest, LoadWiresTheNamedControls)
{
    const struct {
        const char* control;
        ControlCallback callback;
    } wiring[] = {
        {"ok", CFileDialog::OnFileDialogOk},           {"cancel", CFileDialog::OnFileDialogCancel},
        {"xclose", CFileDialog::OnFileDialogCancel},   {"DriveList", CFileDialog::OnDriveListChanged},
        {"FileList", CFileDialog::OnFileListAction},  {"FileName", CFileDialog::OnFileNameEvent},
    };
    for (const auto& w : wiring) {
        CControl* control = Control(w.control);
        ASSERT_NE(control, nullptr) << w.control;
        // Each wired control calls back with the dialog itself as user data. "cancel" and "xclose"
        // share the cancel handler.
        EXPECT_EQ(control->GetCallback(), w.callback) << w.control;
        EXPECT_EQ(control->GetUser(), dialog.get()) << w.control;
    }

    // Loading again replaces the form; a file that does not load leaves none.
    const int first = dialog->GetForm().index;
    ASSERT_TRUE(dialog->LoadFileDialog(controlstest::Fixture("filedialog.xml").c_str()));
    EXPECT_EQ(dialog->GetForm().index, first);  // the freed slot is reused
    int loaded = 0;
    // Counting the filled slots shows that the reload freed the old form rather than adding a
    // second one.
    for (int i = 0; i < gui->GetSlotCount(); ++i) loaded += gui->GetForm(i) ? 1 : 0;
    EXPECT_EQ(loaded, 1);
    // A failed load still drops the form it had, leaving index -1 and the old slot empty.
    EXPECT_FALSE(dialog->LoadFileDialog(controlstest::Fixture("missing.xml").c_str()));
    EXPECT_EQ(dialog->GetForm().index, -1);
    EXPECT_EQ(gui->GetForm(first), nullptr);
}

TEST_F(FileDialogTest, IdleWithoutADrive)
{
    // With no current drive (-1), listing adds nothing and none of these events set a path.
    dialog->ListDirectory();
    EXPECT_EQ(files->GetItemCount(), 0u);
    fileName->m_text = "typed.txt";
    fileName->RaiseEvent(EVENT_CHANGED);
    files->RaiseEvent(EVENT_DOUBLE_CLICK);
    files->RaiseEvent(EVENT_CHANGED);
    EXPECT_EQ(dialog->GetFilePath(), "");
    EXPECT_EQ(filePath->GetEditText(), "");
    EXPECT_EQ(dialog->GetCurrentDrive(), -1);
    EXPECT_FALSE(dialog->SetCurrentDrive(3));

    // A dialog whose form never loaded cannot be opened.
    CFileDialog formless(gui.get());
    // Open fails without a form and keeps none of the given drives.
    EXPECT_FALSE(formless.Open({root}, Results::Record, &results));
    EXPECT_EQ(formless.GetDriveCount(), 0);
}

TEST_F(FileDialogTest, ListsTheDirectoryFilesBeforeFolders)
{
    OpenRoot();
    // Sorted by item form name, descending and stable: the "file" items keep
    // the listing order, then the "dir" items.
    EXPECT_EQ(Listed(), (std::vector<std::string>{".hidden", "alpha.txt", "beta.lvl", ".", "..", "sub"}));
    for (size_t i = 0; i < files->GetItemCount(); ++i)
        EXPECT_EQ(files->GetItem(i)->GetName(), i < 3 ? "file" : "dir") << i;

    // A directory that cannot be searched lists nothing.
    ASSERT_EQ(dialog->AddDrive(root + "\\nowhere"), 1);
    ASSERT_TRUE(dialog->SetCurrentDrive(1));
    dialog->ListDirectory();
    EXPECT_EQ(files->GetItemCount(), 0u);
}

TEST_F(FileDialogTest, DoubleClicksWalkTheTree)
{
    OpenRoot();
    // A double click on a directory appends "\sub" to the drive path and lists that directory,
    // files first.
    Act("sub", EVENT_DOUBLE_CLICK);
    EXPECT_EQ(dialog->GetDrive(0)->path, root + "\\sub");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"inner.txt", ".", ".."}));

    Act(".", EVENT_DOUBLE_CLICK);
    EXPECT_EQ(dialog->GetDrive(0)->path, root + "\\sub");

    // ".." removes the last backslash and what follows it, which returns to root and its six
    // items. Walking the tree reports no result.
    Act("..", EVENT_DOUBLE_CLICK);
    EXPECT_EQ(dialog->GetDrive(0)->path, root);
    EXPECT_EQ(Listed().size(), 6u);
    EXPECT_TRUE(results.results.empty());

    // ".." from a path without a backslash past its first character stays.
    for (const char* bare : {"C:", "\\tmp"}) {
        // The bare paths get indices 1 and 2, while the list still shows root's items.
        const int drive = dialog->AddDrive(bare);
        ASSERT_TRUE(dialog->SetCurrentDrive(drive));
        Act("..", EVENT_DOUBLE_CLICK);
        EXPECT_EQ(dialog->GetDrive(drive)->path, bare);
        EXPECT_EQ(Listed().size(), 6u) << bare;  // not listed again
    }
}

TEST_F(FileDialogTest, SingleClickOnAFileFillsTheLines)
{
    OpenRoot();
    drives->m_selectedIndex = 0;
    // A single click on a directory fills nothing and keeps the drive selection.
    Act("sub", EVENT_CHANGED);
    EXPECT_EQ(dialog->GetFilePath(), "");
    EXPECT_EQ(fileName->GetEditText(), "");
    EXPECT_EQ(filePath->GetEditText(), "");
    EXPECT_EQ(drives->m_selectedIndex, 0);

    // A single click on a file joins its name to the drive path and shows the name and full path
    // in the two lines. It clears the drive selection but reports no result.
    Act("alpha.txt", EVENT_CHANGED);
    EXPECT_EQ(dialog->GetFilePath(), root + "\\alpha.txt");
    EXPECT_EQ(fileName->GetEditText(), "alpha.txt");
    EXPECT_EQ(filePath->GetEditText(), root + "\\alpha.txt");
    EXPECT_EQ(drives->m_selectedIndex, -1);
    EXPECT_TRUE(results.results.empty());
}

TEST_F(FileDialogTest, DoubleClickOnAFileChoosesAndCloses)
{
    gui->ShowForm(dialog->GetForm());
    ASSERT_TRUE(DialogForm()->IsVisible());
    OpenRoot();
    // A double click on a file sets the path and name line, reports OK and closes. Closing hides
    // the form, empties the file list and drops every drive.
    Act("beta.lvl", EVENT_DOUBLE_CLICK);
    EXPECT_EQ(dialog->GetFilePath(), root + "\\beta.lvl");
    EXPECT_EQ(fileName->GetEditText(), "beta.lvl");
    EXPECT_EQ(results.results, std::vector<int>{FILEDLG_RESULT_OK});
    EXPECT_FALSE(DialogForm()->IsVisible());
    EXPECT_EQ(files->GetItemCount(), 0u);
    EXPECT_EQ(dialog->GetDriveCount(), 0);
    EXPECT_EQ(dialog->GetCurrentDrive(), -1);
    EXPECT_EQ(dialog->GetDrive(0), nullptr);
}

TEST_F(FileDialogTest, ButtonsCloseWithTheirResult)
{
    const struct {
        const char* control;
        int event;
        std::vector<int> results;
    } cases[] = {
        {"ok", EVENT_CLICKED, {FILEDLG_RESULT_OK}},
        {"cancel", EVENT_CLICKED, {FILEDLG_RESULT_CANCEL}},
        {"xclose", EVENT_CLICKED, {FILEDLG_RESULT_CANCEL}},
        {"ok", EVENT_PRESSED, {}},
        {"cancel", EVENT_MOUSE_ENTER, {}},
    };
    // Only EVENT_CLICKED closes the dialog, while other events leave the drive and the six listed
    // items in place. ClearDrives at the end of each case lets the next OpenRoot get index 0
    // again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        results.results.clear();
        OpenRoot();
        Control(c.control)->RaiseEvent(c.event);
        EXPECT_EQ(results.results, c.results);
        const bool closed = !c.results.empty();
        EXPECT_EQ(dialog->GetDriveCount(), closed ? 0 : 1);
        EXPECT_EQ(files->GetItemCount(), closed ? 0u : 6u);
        dialog->ClearDrives();
    }
}

TEST_F(FileDialogTest, TypedNameFollowsIntoThePath)
{
    OpenRoot();
    fileName->m_text = "typed.txt";
    // EVENT_CHANGED from the name line joins the typed text to the current drive's path.
    // EVENT_ENTER_KEY then reports OK and keeps that path.
    fileName->RaiseEvent(EVENT_CHANGED);
    EXPECT_EQ(dialog->GetFilePath(), root + "\\typed.txt");
    EXPECT_EQ(filePath->GetEditText(), root + "\\typed.txt");
    EXPECT_TRUE(results.results.empty());

    fileName->RaiseEvent(EVENT_ENTER_KEY);
    EXPECT_EQ(results.results, std::vector<int>{FILEDLG_RESULT_OK});
    EXPECT_EQ(dialog->GetFilePath(), root + "\\typed.txt");
}

TEST_F(FileDialogTest, DriveListPicksTheCurrentDrive)
{
    ASSERT_NE(drives->AddItem(0), nullptr);
    ASSERT_NE(drives->AddItem(0), nullptr);
    ASSERT_EQ(dialog->AddDrive(root), 0);
    ASSERT_EQ(dialog->AddDrive(root + "\\sub\\"), 1);
    EXPECT_EQ(dialog->GetDrive(1)->path, root + "\\sub");

    files->m_selectedIndex = 2;
    drives->m_selectedIndex = 1;
    // Selecting row 1 makes drive 1 current, lists it and resets the file selection to -1.
    drives->RaiseEvent(EVENT_CHANGED);
    EXPECT_EQ(dialog->GetCurrentDrive(), 1);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"inner.txt", ".", ".."}));
    EXPECT_EQ(files->m_selectedIndex, -1);

    // A selection past the drive count changes nothing but the file selection.
    files->m_selectedIndex = 0;
    // Row 5 is past the two drives, so the current drive and the three listed items stay, but the
    // file selection is still reset.
    drives->m_selectedIndex = 5;
    drives->RaiseEvent(EVENT_CHANGED);
    EXPECT_EQ(dialog->GetCurrentDrive(), 1);
    EXPECT_EQ(files->m_selectedIndex, -1);
    EXPECT_EQ(files->GetItemCount(), 3u);

    // Clearing the drives empties the drive list as well.
    dialog->ClearDrives();
    EXPECT_EQ(drives->GetItemCount(), 0u);
    EXPECT_EQ(dialog->GetDriveCount(), 0);
    EXPECT_EQ(dialog->GetCurrentDrive(), -1);
}
