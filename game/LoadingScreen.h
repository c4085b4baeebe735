// CLoadingScreen: the screen shown while a level loads (module id 1). It is
// never on the active list: ShowLoadingScreen resumes it, HideLoadingScreen
// hides it and SetLoadingProgress draws one frame of it per progress step.
// Its first form, "Loading", holds the ten progress pictures "p0" to "p9".
#pragma once
#include "app/GameModule.h"

// The module file of the loading screen.
extern const char* const LOADING_SCREEN_RESOURCES;

class CLoadingScreen : public CGameModule {
public:
    CLoadingScreen();
    ~CLoadingScreen() override;

    // Hides the mouse pointer and shows the loading form modal at (0, 0).
    void Resume() override;
    // Hides the loading form with its lead-out and shows the pointer again.
    void Hide() override;
    // Clears the screen, lights picture i when i x 10 < the progress, and
    // draws the GUI.
    void Render() override;

    // Enables the progress pictures below the percentage and disables the
    // others; missing pictures are skipped.
    void ShowProgress(int percent);
};
