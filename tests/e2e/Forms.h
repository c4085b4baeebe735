// The game's forms as the end-to-end cases see them: one accessor per form
// file under data/, each file read once, on first use (ReadForm in Looks.h;
// an empty look when the file cannot be read).
#pragma once

#include "Looks.h"

namespace e2e {

const FormLook& MainMenu();        // Base/MainMenu/menu_main.xml
const FormLook& ScoresForm();      // Base/MainMenu/menu_highscores.xml
const FormLook& ModsForm();        // Base/MainMenu/menu_mods.xml
const FormLook& LoadingForm();     // Base/LoadingScreen/ls_loading.xml
const FormLook& MessageBoxForm();  // Base/GUI/MsgBox.xml
const FormLook& PausedForm();      // Base/Game/game_paused.xml
const FormLook& ConfirmForm();     // Base/Game/game_confirm.xml
const FormLook& GameOverForm();    // Base/Game/game_gameover.xml
const FormLook& EnterNameForm();   // Base/Game/game_entername.xml

}  // namespace e2e
