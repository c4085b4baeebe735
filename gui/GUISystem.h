// CGUISystem: the one GUI system, created and deleted by the application.
// It reads the GUI file (search paths, fonts, styles, pointers, text cursors,
// predefines, the message box), keeps every loaded form in a table of slots
// addressed by form handles, shows, hides and fades them, routes the window's
// mouse and keyboard messages to them and draws them with the pointer and
// the text cursor on top.
//
// Control callbacks run inside the routing and may load, unload, show and
// hide forms: every walk re-reads the slot table and the lists as it goes.
//
// Each concern has a file of its own (GUISystem.cpp names them), and state
// that one concern keeps alone is an object the system owns behind its
// public operations: CFormOrder (drawing order, modal list, active form),
// CMessageBox, CFileDialog and CGUIPointers (pointers and text cursors).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ArchiveFile.h"
#include "engine/ResourceHandle.h"
#include "gui/Control.h"
#include "gui/MessageBox.h"
#include "platform/win32/Win32.h"

class CFileDialog;

class CForm;
class CFormOrder;
class CGUIPointers;
class CMousePointer;
class CTextCursor;
class CEditLine;
class TiXmlDocument;

// One window message as the GUI's hook received it.
struct GUIMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The position sent to forms the mouse is not over: outside every control.
const int GUI_MOUSE_AWAY = 9999;
// The stored mouse position before the first move, off every form.
const int GUI_MOUSE_START = -100;

class CGUISystem {
public:
    CGUISystem();
    virtual ~CGUISystem();

    // Registers the message hook and reads the GUI file: 1, or -1 when the
    // file or its root is missing (the system stays usable without forms).
    int Init(const char* guiFile);
    // 1, or -1 when the file or its GUI root is missing.
    int LoadGUI(const char* guiFile);
    // One fixed step: pointer countdown, text cursors, visible forms, fade.
    void Update(float step);
    // Draws the forms, the pointer and the text cursor between BeginFrame and
    // EndFrame; the renderer's state level is restored afterwards.
    void Render();
    // Loads the message-box form (replacing one loaded before); false when
    // it cannot be loaded.
    bool LoadMessageBox(const char* file);
    // Loads the file-dialog form; false when it cannot be loaded.
    bool LoadFileDialog(const char* file);
    // Multiplies the geometry of every form, pointer and cursor by the factor
    // and keeps it for forms loaded later.
    void SetScale(float scale);
    // Loads a form file into the lowest empty slot; {-1, false} on failure,
    // {-1, true} for a null name.
    ResourceHandle LoadForm(const char* file);
    // Unloads the form and invalidates the caller's handle; any handle that
    // names no loaded form is left alone.
    void UnloadForm(ResourceHandle& form);
    // Sizes as loaded, before scaling; 1 for a handle naming no form.
    int GetFormWidth(ResourceHandle form) const;
    int GetFormHeight(ResourceHandle form) const;
    // The slot holding the form; -1 when no slot holds it.
    int GetFormIndex(const CForm* form) const;
    // The form of a slot; null for an empty slot or an index outside the table.
    CForm* GetForm(int index) const;
    int GetSlotCount() const { return static_cast<int>(m_forms.size()); }
    // The control of a form by names, or null (logged).
    CControl* GetControl(const char* formName, const char* controlName);
    // False when there is no such control; a null callback changes nothing.
    bool SetControlCallback(const char* formName, const char* controlName, ControlCallback callback, void* user);

    // Display (handles naming no loaded form change nothing).
    void ShowForm(ResourceHandle form);
    void ShowFormAt(ResourceHandle form, int x, int y, bool modal);
    void ShowFormAtNoDelay(ResourceHandle form, int x, int y);
    void HideForm(ResourceHandle form, bool fade);
    // ShowFormAt, modal, at the layout position that puts the form's middle
    // at the screen's middle once scaled (its content starts at 0, 0); at
    // 0, 0 without a renderer or a GUI scale.
    void ShowFormCentred(ResourceHandle form);
    void CloseFormNow(ResourceHandle form);

    // Drawing order and modal list (slot indices).
    void BringToFront(int index);
    void RemoveFromZOrder(int index);
    void PushModal(int index);
    void RemoveModal(int index);
    bool IsModal(int index) const;
    // The newest modal slot, or -1.
    int GetTopModal() const;
    const std::vector<int>& GetZOrder() const;
    const std::vector<int>& GetModalForms() const;

    // The active form gets presses first and every release.
    void ActivateForm(CForm* form);
    void DeactivateForm(CForm* form);
    CForm* GetActiveForm() const;

    // Input routing. The hook packs the message and hands it to the instance.
    static LRESULT MessageHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void HandleMessage(const GUIMessage& message);
    // Hover routing at the stored position; also the refresh after a form
    // was shown or closed.
    void OnMouseMove();
    void OnMouseDown();
    void OnMouseUp();
    void OnKeyUp(unsigned char key);
    void OnChar(unsigned char ch);
    int GetMouseX() const { return m_mouseX; }
    int GetMouseY() const { return m_mouseY; }

    // Text in screen pixels with a named font (the default font for null or
    // an unknown name); nothing without fonts.
    void DrawGUIText(const char* fontName, int x, int y, uint32_t colour, const char* text, float scale);

    // Message box. False (logged) when no box form is loaded or a button is
    // missing; a null title is an empty one, a null line keeps its text.
    bool ShowMessageBox(MessageBoxCallback callback, int buttons, int icon, const char* title,
                        const char* line1 = nullptr, const char* line2 = nullptr, const char* line3 = nullptr,
                        const char* line4 = nullptr, const char* line5 = nullptr);
    void HideMessageBox();
    static void OnMessageBoxYes(CControl* control, int event, void* user);
    static void OnMessageBoxNo(CControl* control, int event, void* user);
    static void OnMessageBoxCancel(CControl* control, int event, void* user);
    static void OnMessageBoxOk(CControl* control, int event, void* user);
    ResourceHandle GetMessageBoxForm() const;
    // The callback of the last box shown; it stays set after the answer.
    MessageBoxCallback GetMessageBoxCallback() const;
    ResourceHandle GetFileDialogForm() const;
    CFileDialog* GetFileDialog() const { return m_fileDialog.get(); }

    // Pointers and text cursors. An empty name selects pointer 0; an unknown
    // one keeps the current pointer.
    void SetPointer(const std::string& name);
    void MovePointers();
    void ShowTextCursor(CEditLine* line);
    void HideTextCursor(CEditLine* line);
    int GetCurrentPointer() const;
    int GetCurrentTextCursor() const;
    const std::vector<CMousePointer*>& GetPointers() const;
    const std::vector<CTextCursor*>& GetTextCursors() const;

    // Fade state: the fading form's slot (-1 for none) and the time left.
    int GetFadingForm() const { return m_fadingForm.index; }
    float GetFadeCountdown() const { return m_fadeCountdown; }

private:
    CGUISystem(const CGUISystem&) = delete;
    CGUISystem& operator=(const CGUISystem&) = delete;

    bool NamesLoadedForm(ResourceHandle form) const;
    // A fade runs while the fading slot names a loaded form.
    bool FadeRunning() const;
    // Ends a running lead-out at once so that the form can show again.
    void CancelLeadOut(int index);
    // The shown form gets the mouse position, every other visible one 9999.
    void HoverAfterShow(int index);
    void UnloadSlot(int index);
    int Scaled(int value) const;

    std::vector<CForm*> m_forms;
    // The drawing order, the modal list and the active form.
    std::unique_ptr<CFormOrder> m_order;
    // The mouse pointers and text cursors, with the current ones.
    std::unique_ptr<CGUIPointers> m_pointers;

public:
    // Written by the game: whether the mouse pointer may be drawn.
    bool m_pointerShown = true;

private:
    // The message box, with its form and its answer callback.
    std::unique_ptr<CMessageBox> m_messageBox;
    // Loaded and wired when the GUI file names one; nothing opens it.
    std::unique_ptr<CFileDialog> m_fileDialog;
    int m_mouseX;
    int m_mouseY;

public:
    float m_scale = 1.0f;
    // Written by the game: seconds without movement before the pointer is
    // hidden (0 = never), and the seconds left of it.
    float m_pointerHideDelay = 0.0f;
    float m_pointerCountdown = 0.0f;

private:
    std::unique_ptr<TiXmlDocument> m_document;
    ArchiveFile m_guiFile;
    ResourceHandle m_fadingForm;
    float m_fadeCountdown;
};

// The one GUI system, set while it exists.
extern CGUISystem* GUISystemInstance;
// True while the mouse was last seen over the window frame rather than the
// client area; the GUI pointer is not drawn then.
extern bool MouseOutsideClient;

// The GUI system, or null when there is none.
CGUISystem* GetGUISystem();

// Free wrapper used by the module framework: loads a form through the GUI
// system; an invalid handle when there is no GUI system or no such form.
ResourceHandle GUILoadForm(const char* file);
// The other free wrappers do nothing when there is no GUI system.
void GUIShowForm(ResourceHandle form);
void GUIShowFormAt(ResourceHandle form, int x, int y, bool modal);
void GUIHideForm(ResourceHandle form, bool fade);
void GUIDrawText(const char* fontName, int x, int y, uint32_t colour, const char* text, float scale);

// The text of an edit line found by form and control name: false when there
// is no such edit line. Setting rebuilds the line's text image.
bool GetEditLineText(const char* formName, const char* controlName, std::string& text);
bool SetEditLineText(const char* formName, const char* controlName, const std::string& text);
