// CFileDialog: the GUI system's file-open dialog, built from the form named
// "FileDialog" with the controls ok, cancel, xclose (buttons), DriveList and
// FileList (list boxes; file-list item form 0 is a directory, 1 a file, each
// with an ItemText label), FileName and FilePath (edit lines). Controls are
// looked up through the GUI system by those names each time.
//
// The dialog acts on drive entries: a drive's current directory is listed in
// the file list, double clicks walk directories, and ok, cancel or a double
// click on a file hide the form, drop every drive and report the result.
// Open gives it its drives and shows it; the game never opens it, so
// without drive entries it stays idle.
//
// Paths are Win32 style: a drive path has no trailing backslash and a name
// joins it with one.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/ResourceHandle.h"

class CControl;
class CGUISystem;

// Result given to the FileDialogCallback.
const int FILEDLG_RESULT_CANCEL = 1;
const int FILEDLG_RESULT_OK = 2;

// Number of drive slots.
const int FILEDLG_DRIVE_SLOTS = 26;

// The name the dialog form must carry.
extern const char* const FILE_DIALOG_FORM_NAME;

typedef void (*FileDialogCallback)(int result, void* user);

// One drive entry: the drive's current directory, without a trailing
// backslash.
struct FileDialogDrive {
    std::string path;
};

class CFileDialog {
public:
    // The dialog works through `gui`, which must outlive it.
    explicit CFileDialog(CGUISystem* gui);
    // Deletes the drive entries. The form belongs to the GUI system's table
    // and is not touched here.
    ~CFileDialog();

    // Unloads a dialog form loaded before, loads the file as a form of the
    // GUI system and puts the dialog's handlers on its controls (user = this
    // dialog). False when the form cannot be loaded (the handle is then
    // invalid).
    bool LoadFileDialog(const char* file);
    // Unloads the dialog form through the GUI system, when one is loaded.
    void UnloadFileDialog();

    // Opens the dialog on a list of folders, each one drive entry and one
    // line of the drive list, the first current and listed; the chosen path
    // goes to the callback's OK. The form is shown modal, centred on the
    // screen. False (logged) without a dialog form or without a folder.
    bool Open(const std::vector<std::string>& drives, FileDialogCallback callback, void* user);
    ResourceHandle GetForm() const { return m_form; }

    // Empties the drive list and deletes every drive entry; nothing without
    // a DriveList control.
    void ClearDrives();
    // Empties the file list, when there is one.
    void ClearFileList();
    // Lists the current drive's directory into the file list (system entries
    // left out), sorted by name; only clears the list without a current drive.
    void ListDirectory();

    // Control handlers (user = the dialog).
    static void OnFileDialogOk(CControl* control, int event, void* user);
    static void OnFileDialogCancel(CControl* control, int event, void* user);
    static void OnDriveListChanged(CControl* control, int event, void* user);
    static void OnFileListAction(CControl* control, int event, void* user);
    static void OnFileNameEvent(CControl* control, int event, void* user);

    // Drive entries. AddDrive takes the lowest free slot and returns its
    // index, or -1 when all slots are used; a trailing backslash of the path
    // is dropped. SetCurrentDrive accepts -1 or an index holding an entry and
    // returns false otherwise (nothing changes).
    int AddDrive(const std::string& path);
    bool SetCurrentDrive(int index);
    int GetCurrentDrive() const { return m_currentDrive; }
    int GetDriveCount() const { return m_driveCount; }
    // Null for an empty slot or an index outside the slots.
    const FileDialogDrive* GetDrive(int index) const;

    // The result callback, called after the dialog has closed.
    void SetResultCallback(FileDialogCallback callback, void* user);
    // The full path of the file last chosen or typed.
    const std::string& GetFilePath() const { return m_filePath; }

private:
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    CControl* FindControl(const char* name) const;
    // The current drive's path, a backslash and the name.
    std::string JoinedPath(const std::string& name) const;
    FileDialogDrive* CurrentDrive() const;
    // Shows a path or name in an edit line of the dialog, when it exists.
    void ShowInEditLine(const char* name, const std::string& text);
    void ClearSelection(const char* listName);
    // Hides the dialog, drops the drives and reports the result.
    void Close(int result);

    CGUISystem* m_gui;
    ResourceHandle m_form;
    std::unique_ptr<FileDialogDrive> m_drives[FILEDLG_DRIVE_SLOTS];
    std::string m_filePath;
    int m_driveCount;
    int m_currentDrive;
    FileDialogCallback m_callback;
    void* m_user;
};
