// One accessor per form file; the cases share what each reads.
#include "Forms.h"

namespace e2e {

const FormLook& MainMenu()
{
    // A function-local static, so ReadForm runs only on the first call and every later call
    // returns a reference to that same look; all cases share one read, and a failed read is never
    // retried.
    static const FormLook look = ReadForm("Base/MainMenu/menu_main.xml");
    return look;
}

const FormLook& ScoresForm()
{
    static const FormLook look = ReadForm("Base/MainMenu/menu_highscores.xml");
    return look;
}

const FormLook& ModsForm()
{
    static const FormLook look = ReadForm("Base/MainMenu/menu_mods.xml");
    return look;
}

const FormLook& LoadingForm()
{
    // Same pattern: if this file cannot be read the first time, the look stays as ReadForm first
    // returned it for the rest of the test run.
    static const FormLook look = ReadForm("Base/LoadingScreen/ls_loading.xml");
    return look;
}

const FormLook& MessageBoxForm()
{
    static const FormLook look = ReadForm("Base/GUI/MsgBox.xml");
    return look;
}

const FormLook& PausedForm()
{
    static const FormLook look = ReadForm("Base/Game/game_paused.xml");
    return look;
}

const FormLook& ConfirmForm()
{
    static const FormLook look = ReadForm("Base/Game/game_confirm.xml");
    return look;
}

const FormLook& GameOverForm()
{
    static const FormLook look = ReadForm("Base/Game/game_gameover.xml");
    return look;
}

const FormLook& EnterNameForm()
{
    static const FormLook look = ReadForm("Base/Game/game_entername.xml");
    return look;
}

}  // namespace e2e
