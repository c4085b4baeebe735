// CGUISystem: the one GUI system, created and deleted by the application.
// This is the interface the engine and the game reach; the GUI's own parts
// (forms, input routing, drawing, message box) fill it in.
#pragma once
#include <cstdint>
#include <string>

#include "engine/ResourceHandle.h"
#include "gui/Control.h"

class CGUISystem {
public:
    CGUISystem();
    ~CGUISystem();

    // Reads the GUI file: 1, or -1 when the file or its root is missing
    // (the system stays usable without forms).
    int Init(const char* guiFile);
    void Update(float step);
    void Render();
    // Loads the message-box form; false when it cannot be loaded.
    bool LoadMessageBox(const char* file);
    void SetScale(float scale);
    // Loads a form file into a new slot; an invalid handle on failure.
    ResourceHandle LoadForm(const char* file);
    // Unloads the form and invalidates the caller's handle.
    void UnloadForm(ResourceHandle& form);
    // The control of a form by names, or null.
    CControl* GetControl(const char* formName, const char* controlName);
    // False when there is no such control.
    bool SetControlCallback(const char* formName, const char* controlName, ControlCallback callback, void* user);

    void ShowForm(ResourceHandle form);
    void ShowFormAt(ResourceHandle form, int x, int y, bool modal);
    void HideForm(ResourceHandle form, bool fade);
    void DrawGUIText(const char* fontName, int x, int y, uint32_t colour, const char* text, float scale);

    float m_scale = 1.0f;
    // Written by the game: the mouse pointer's visibility and hide delay.
    bool m_pointerShown = true;
    float m_pointerHideDelay = 0.0f;
    float m_pointerCountdown = 0.0f;
};

// The one GUI system, set while it exists.
extern CGUISystem* GUISystemInstance;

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
