/*
 * Runs a file-open dialog over a form loaded into the GUI system. Open fills the drive list from
 * the folders the caller gives, makes the first folder current and lists its directory into the
 * file list. All later work happens in the static control handlers, which receive the dialog as
 * their user pointer and look controls up by name on each call. Single clicks on files fill the
 * FilePath and FileName lines, and double clicks walk into directories or up through "..". Ok,
 * cancel, Enter or a double click on a file end in Close, which hides the form, drops every drive
 * entry and then calls the result callback. LoadFileDialog must succeed before Open, since Open
 * refuses to run without the form.
 */
#include "gui/FileDialog.h"

#include "engine/Log.h"
#include "gui/Form.h"
#include "gui/GUISystem.h"
#include "gui/controls/EditLine.h"
#include "gui/controls/Label.h"
#include "gui/controls/ListBox.h"
#include "platform/win32/Win32.h"

const char* const FILE_DIALOG_FORM_NAME = "FileDialog";

namespace {

// Item forms of the file list.
const int ITEM_FORM_DIRECTORY = 0;
const int ITEM_FORM_FILE = 1;

// Looks the path up as one directory entry; false when nothing is there.
bool FindEntry(const std::string& path, DWORD& attributes)
{
    WIN32_FIND_DATAA data;
    // A path without wildcards makes FindFirstFileA return the entry itself. The handle is closed
    // only after a successful search, because a failed search yields no handle.
    HANDLE search = FindFirstFileA(path.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return false;
    attributes = data.dwFileAttributes;
    FindClose(search);
    return true;
}

CFileDialog* DialogOf(void* user) { return static_cast<CFileDialog*>(user); }

// The last component of a path ("C:" for "C:", "levels" for "C:\\Games\\levels").
std::string FolderName(const std::string& path)
{
    // For "C:\Games\levels" the last backslash is at 8 and "levels" is returned. "C:" has no
    // backslash and "C:\" ends in one, so both come back whole.
    const size_t cut = path.rfind('\\');
    return cut == std::string::npos || cut + 1 == path.size() ? path : path.substr(cut + 1);
}

}  // namespace

// The form handle starts invalid (-1), no drive is current and no callback is set, so Open refuses
// to run until LoadFileDialog succeeds.
CFileDialog::CFileDialog(CGUISystem* gui)
    : m_gui(gui), m_form(-1, false), m_driveCount(0), m_currentDrive(-1), m_callback(nullptr), m_user(nullptr)
{
}

CFileDialog::~CFileDialog() = default;

bool CFileDialog::LoadFileDialog(const char* file)
{
    if (!m_gui) return false;
    // Unloading first lets a second call replace the old form instead of leaving it loaded with
    // handlers pointing at this dialog.
    UnloadFileDialog();
    m_form = m_gui->LoadForm(file);
    // A negative index is the GUI system's failure signal. The handle is reset to the invalid form
    // so that UnloadFileDialog and Open both see no form.
    if (m_form.index < 0) {
        m_form = ResourceHandle(-1, false);
        return false;
    }
    m_gui->SetControlCallback(FILE_DIALOG_FORM_NAME, "ok", OnFileDialogOk, this);
    m_gui->SetControlCallback(FILE_DIALOG_FORM_NAME, "cancel", OnFileDialogCancel, this);
    // The window's close button shares the cancel handler, so closing the window reports
    // FILEDLG_RESULT_CANCEL.
    m_gui->SetControlCallback(FILE_DIALOG_FORM_NAME, "xclose", OnFileDialogCancel, this);
    m_gui->SetControlCallback(FILE_DIALOG_FORM_NAME, "DriveList", OnDriveListChanged, this);
    m_gui->SetControlCallback(FILE_DIALOG_FORM_NAME, "FileList", OnFileListAction, this);
    m_gui->SetControlCallback(FILE_DIALOG_FORM_NAME, "FileName", OnFileNameEvent, this);
    return true;
}

void CFileDialog::UnloadFileDialog()
{
    if (m_gui && m_form.index >= 0) m_gui->UnloadForm(m_form);
    m_form = ResourceHandle(-1, false);
}

bool CFileDialog::Open(const std::vector<std::string>& drives, FileDialogCallback callback, void* user)
{
    // The form is looked up from its handle on each call instead of being kept as a pointer.
    CForm* form = m_gui ? m_gui->GetForm(m_form.index) : nullptr;
    if (!form || drives.empty()) {
        WriteLogEntry(LOG_ERROR, 2, "CFileDialog: Cannot open the file dialog without its form or a folder.\n");
        return false;
    }
    // Whatever an earlier use left behind goes first.
    CListBox* driveList = dynamic_cast<CListBox*>(FindControl("DriveList"));
    if (driveList) driveList->Clear();
    for (auto& drive : m_drives) drive.reset();
    m_driveCount = 0;
    m_currentDrive = -1;
    ClearFileList();
    m_filePath.clear();
    ShowInEditLine("FileName", "");
    ShowInEditLine("FilePath", "");
    SetResultCallback(callback, user);

    for (const std::string& path : drives) {
        const int index = AddDrive(path);
        // The slots were just emptied, so AddDrive hands out 0, 1, 2 in order and each list line's
        // position equals its slot index. Once all 26 slots are full, the remaining folders get
        // neither an entry nor a line.
        if (index < 0) break;
        // The line shows the folder's own name, which fits where the whole
        // path would not; its position in the list is the drive's index.
        if (CForm* item = driveList ? driveList->AddItem(0) : nullptr) {
            if (CLabel* text = dynamic_cast<CLabel*>(item->GetControl("ItemText")))
                text->SetText(FolderName(m_drives[index]->path));
        }
    }
    // The first line is marked selected directly, without a changed event, so that it matches the
    // current drive set below.
    if (driveList) driveList->m_selectedIndex = 0;
    SetCurrentDrive(0);
    ListDirectory();

    // Centred like the message box.
    m_gui->ShowFormCentred(m_form);
    return true;
}

CControl* CFileDialog::FindControl(const char* name) const
{
    return m_gui ? m_gui->GetControl(FILE_DIALOG_FORM_NAME, name) : nullptr;
}

FileDialogDrive* CFileDialog::CurrentDrive() const
{
    if (m_currentDrive < 0 || m_currentDrive >= FILEDLG_DRIVE_SLOTS) return nullptr;
    return m_drives[m_currentDrive].get();
}

const FileDialogDrive* CFileDialog::GetDrive(int index) const
{
    if (index < 0 || index >= FILEDLG_DRIVE_SLOTS) return nullptr;
    return m_drives[index].get();
}

std::string CFileDialog::JoinedPath(const std::string& name) const
{
    const FileDialogDrive* drive = CurrentDrive();
    // Without a current drive the result starts with a bare backslash, for example "\save.dat".
    return (drive ? drive->path : std::string()) + "\\" + name;
}

int CFileDialog::AddDrive(const std::string& path)
{
    for (int i = 0; i < FILEDLG_DRIVE_SLOTS; ++i) {
        if (m_drives[i]) continue;
        m_drives[i].reset(new FileDialogDrive());
        m_drives[i]->path = path;
        // Only one trailing backslash is removed. "C:\" becomes "C:", which later joins a name as
        // "C:\name".
        if (!m_drives[i]->path.empty() && m_drives[i]->path.back() == '\\') m_drives[i]->path.pop_back();
        ++m_driveCount;
        return i;
    }
    return -1;
}

bool CFileDialog::SetCurrentDrive(int index)
{
    // Passing -1 clears the current drive. Any other index must hold an entry.
    if (index != -1 && !GetDrive(index)) return false;
    m_currentDrive = index;
    return true;
}

void CFileDialog::SetResultCallback(FileDialogCallback callback, void* user)
{
    m_callback = callback;
    m_user = user;
}

void CFileDialog::ClearDrives()
{
    CListBox* drives = dynamic_cast<CListBox*>(FindControl("DriveList"));
    if (!drives) return;
    drives->Clear();
    for (auto& drive : m_drives) drive.reset();
    m_driveCount = 0;
    // The current drive went with the entries.
    m_currentDrive = -1;
}

void CFileDialog::ClearFileList()
{
    if (CListBox* files = dynamic_cast<CListBox*>(FindControl("FileList"))) files->Clear();
}

void CFileDialog::ListDirectory()
{
    ClearFileList();
    const FileDialogDrive* drive = CurrentDrive();
    if (!drive) return;
    // The pattern matches every entry, including "." and ".." inside subdirectories; the
    // double-click handler treats those two names specially.
    const std::string pattern = drive->path + "\\*.*";

    CListBox* files = dynamic_cast<CListBox*>(FindControl("FileList"));
    if (!files) return;
    // The flag stays raised while items are added one by one. It is lowered before Layout and
    // SortByName run once over the whole list.
    files->m_fillFlag = 1;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern.c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Inside a do-while, continue jumps to the loop condition, so the next entry is still
            // fetched after a skipped one.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) continue;
            const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            CForm* item = files->AddItem(directory ? ITEM_FORM_DIRECTORY : ITEM_FORM_FILE);
            if (!item) continue;
            if (CLabel* text = dynamic_cast<CLabel*>(item->GetControl("ItemText"))) text->SetText(data.cFileName);
        } while (FindNextFileA(search, &data));
        FindClose(search);
    }
    files->m_fillFlag = 0;
    files->Layout();
    files->SortByName();
}

void CFileDialog::ShowInEditLine(const char* name, const std::string& text)
{
    if (CEditLine* line = dynamic_cast<CEditLine*>(FindControl(name))) {
        // The text is written into the field directly, so RebuildText is needed before the line
        // shows it.
        line->m_text = text;
        line->RebuildText();
    }
}

void CFileDialog::ClearSelection(const char* listName)
{
    // The value -1 marks a list with no selected line.
    if (CListBox* list = dynamic_cast<CListBox*>(FindControl(listName))) list->m_selectedIndex = -1;
}

void CFileDialog::Close(int result)
{
    // Drives and files are dropped before the form hides and before the callback runs. A callback
    // that calls Open again therefore starts from empty slots, and m_filePath stays readable
    // through GetFilePath.
    ClearDrives();
    ClearFileList();
    if (m_gui) m_gui->HideForm(m_form, true);
    if (m_callback) m_callback(result, m_user);
}

void CFileDialog::OnFileDialogOk(CControl*, int event, void* user)
{
    // Only a click closes the dialog; every other event from the button is ignored.
    if (event == EVENT_CLICKED && user) DialogOf(user)->Close(FILEDLG_RESULT_OK);
}

void CFileDialog::OnFileDialogCancel(CControl*, int event, void* user)
{
    if (event == EVENT_CLICKED && user) DialogOf(user)->Close(FILEDLG_RESULT_CANCEL);
}

void CFileDialog::OnDriveListChanged(CControl*, int event, void* user)
{
    CFileDialog* dialog = DialogOf(user);
    if (event != EVENT_CHANGED || !dialog) return;
    CListBox* files = dynamic_cast<CListBox*>(dialog->FindControl("FileList"));
    if (!files) return;
    // The file list's selection is cleared on every drive change, even when the new index is then
    // refused.
    files->m_selectedIndex = -1;
    CListBox* drives = dynamic_cast<CListBox*>(dialog->FindControl("DriveList"));
    if (!drives) return;
    const int index = drives->m_selectedIndex;
    // The index must lie below the drive count and name a filled slot. Because Open fills slots in
    // list order, a line's position is its slot index.
    if (index >= 0 && index < dialog->m_driveCount && dialog->GetDrive(index)) {
        dialog->m_currentDrive = index;
        dialog->ListDirectory();
    }
}

void CFileDialog::OnFileNameEvent(CControl* control, int event, void* user)
{
    CFileDialog* dialog = DialogOf(user);
    if (!dialog) return;
    // Enter in the name line acts like clicking ok, routed through the same handler with a click
    // event.
    if (event == EVENT_ENTER_KEY) {
        OnFileDialogOk(control, EVENT_CLICKED, user);
        return;
    }
    if (event != EVENT_CHANGED || !dialog->CurrentDrive()) return;
    CEditLine* name = dynamic_cast<CEditLine*>(dialog->FindControl("FileName"));
    if (!name) return;
    // Each edit rebuilds the full path from the current drive. For example, drive "C:\Games" and
    // typed "a.sav" give "C:\Games\a.sav", which is shown in FilePath.
    dialog->m_filePath = dialog->JoinedPath(name->GetEditText());
    dialog->ShowInEditLine("FilePath", dialog->m_filePath);
}

void CFileDialog::OnFileListAction(CControl*, int event, void* user)
{
    CFileDialog* dialog = DialogOf(user);
    // Only selection changes and double clicks are handled.
    if (!dialog || (event != EVENT_CHANGED && event != EVENT_DOUBLE_CLICK)) return;
    CListBox* files = dynamic_cast<CListBox*>(dialog->FindControl("FileList"));
    CEditLine* fileName = dynamic_cast<CEditLine*>(dialog->FindControl("FileName"));
    if (!files || !fileName) {
        if (event == EVENT_CHANGED) dialog->ClearSelection("DriveList");
        return;
    }
    FileDialogDrive* drive = dialog->CurrentDrive();
    if (!drive) return;

    const std::string name = files->GetSelectedText();
    if (event == EVENT_CHANGED) {
        const std::string path = dialog->JoinedPath(name);
        DWORD attributes = 0;
        // A single click on a directory, or on a name that no longer exists, changes nothing. A
        // file fills both lines and clears the drive list's selection.
        if (!FindEntry(path, attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
        dialog->m_filePath = path;
        dialog->ShowInEditLine("FilePath", path);
        dialog->ShowInEditLine("FileName", name);
        dialog->ClearSelection("DriveList");
        return;
    }

    if (name == "..") {
        // For "C:\Games\levels" the cut leaves "C:\Games". "C:" has no backslash, and a cut at
        // position 0 would empty the path, so both cases stop here.
        const size_t cut = drive->path.rfind('\\');
        if (cut == std::string::npos || cut == 0) return;
        drive->path.erase(cut);
        dialog->ListDirectory();
        return;
    }
    // "." names the listed directory itself, so nothing changes.
    if (name == ".") return;

    const std::string path = dialog->JoinedPath(name);
    DWORD attributes = 0;
    if (!FindEntry(path, attributes)) return;
    // A double click on a directory makes it the drive's current directory and relists. A file is
    // taken as the result.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        drive->path = path;
        dialog->ListDirectory();
        return;
    }
    dialog->m_filePath = path;
    dialog->ShowInEditLine("FilePath", path);
    dialog->ShowInEditLine("FileName", name);
    // Close deletes every drive entry, so drive must not be used after this call.
    dialog->Close(FILEDLG_RESULT_OK);
}
