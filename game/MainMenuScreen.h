// CMainMenuScreen: the game's first screen (module id 2). It loads its
// MODULE file, clears the screen with the module colour and draws the GUI.
#pragma once
#include "engine/GameModule.h"

class CMainMenuScreen : public CGameModule {
public:
    CMainMenuScreen();
    ~CMainMenuScreen() override;

    void Render() override;
};
