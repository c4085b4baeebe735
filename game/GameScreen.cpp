/*
 * Runs one game while it is the active screen: the constructor numbers the board cells, Update
 * advances effects, images and dropping squares and then, until the game is over, the keys and
 * fall, the timer line, the song and the piece position, and Render draws the layers back to front
 * inside pushed renderer states. Exit frees what the level load built and clears the pools. The
 * globals are shared game settings; SpriteStacks points at one screen's pools once
 * PublishSpriteStacks runs, and the destructor nulls it only while it still points at this screen.
 */
#include "game/GameScreen.h"

#include <cstdio>  // Required for: snprintf

#include "engine/Input.h"
#include "app/MainLoop.h"
#include "game/HighScoreTable.h"
#include "game/StartUp.h"
#include "gui/GUISystem.h"
#include "gui/Image.h"
#include "gui/MessageBoxLoan.h"
#include "render/Renderer.h"
#include "render/SpriteRenderStates.h"

// Cleared by every new screen's constructor and flipped by the god-mode key in OnWindowMessage.
bool GodMode = false;
// Open sets this back to 100 at the start of every game.
float FallSpeed = 100.0f;
float FastFallSpeed = 1000.0f;
float MoveRepeatDelay = 0.15f;
// Kept from one game to the next; a first game whose level gives no tempo
// still sweeps.
float TimerSpeed = 1.0f;
ItemStack<CImage>* SpriteStacks[12] = {};

namespace {

// The character that toggles god mode; a setting of ours.
const WPARAM GOD_MODE_KEY = '`';

// Rounds half up for the non-negative layout coordinates used here: 450 at a scale of 0.75 is
// 337.5, plus 0.5 gives 338.
int Scaled(float value)
{
    return static_cast<int>(value * ResolutionScale + 0.5f);
}

}  // namespace

// Cell i gets row i / BOARD_COLUMNS and column i % BOARD_COLUMNS, the inverse of Cell's row *
// BOARD_COLUMNS + column index.
CGameScreen::CGameScreen()
{
    m_pausable = true;
    m_opaque = true;
    SetResourceFile("Base\\Game\\GameResources.xml");
    GodMode = false;
    for (int i = 0; i < BOARD_CELLS; ++i) {
        m_cells[i].index = i;
        m_cells[i].row = i / BOARD_COLUMNS;
        m_cells[i].column = i % BOARD_COLUMNS;
    }
}

CGameScreen::~CGameScreen()
{
    // A screen deleted without closing leaves its box answering no one.
    ForgetMessageBoxOwner(this);
    // A slot holds &m_whiteSquares only when this screen published its pools, so the table is left
    // alone when another screen's pools are in it.
    bool published = false;
    for (ItemStack<CImage>* stack : SpriteStacks)
        published = published || stack == &m_whiteSquares;
    if (published)
        for (ItemStack<CImage>*& stack : SpriteStacks)
            stack = nullptr;
}

ResourceHandle CGameScreen::Form(int position) const
{
    // Positions past the forms the module file listed give the invalid handle rather than reading
    // outside m_forms.
    if (position < 0 || position >= static_cast<int>(m_forms.size()))
        return ResourceHandle();
    return m_forms[static_cast<size_t>(position)];
}

void CGameScreen::PublishSpriteStacks()
{
    SpriteStacks[0] = &m_whiteSquares;
    SpriteStacks[1] = &m_blackSquares;
    SpriteStacks[2] = &m_frozenWhite;
    SpriteStacks[3] = &m_frozenBlack;
    for (int i = 0; i < 4; ++i) {
        SpriteStacks[4 + i] = &m_whiteCorners[i];
        SpriteStacks[8 + i] = &m_blackCorners[i];
    }
}

void CGameScreen::Exit()
{
    // The box shown for this game goes with it, before the menu comes back.
    WithdrawMessageBox(this);
    m_whiteSquares.Clear();
    m_blackSquares.Clear();
    m_frozenBlack.Clear();
    m_frozenWhite.Clear();
    m_comboFx.Clear();
    m_remove24Fx.Clear();
    m_remove20Fx.Clear();
    m_remove16Fx.Clear();
    m_remove10Fx.Clear();
    m_tileRemoveBlackFx.Clear();
    m_tileRemoveWhiteFx.Clear();
    // Nulled after deleting so Render skips them and the next LoadLevel can delete them again
    // without harm.
    for (CImage*& image : m_timerImages) {
        delete image;
        image = nullptr;
    }
    for (int i = 0; i < 4; ++i) {
        m_blackCorners[i].Clear();
        m_whiteCorners[i].Clear();
    }
    for (CImage* image : m_backgroundLayers)
        delete image;
    m_backgroundLayers.clear();
    for (CImage* image : m_foregroundLayers)
        delete image;
    m_foregroundLayers.clear();
    delete m_scoreImage;
    m_scoreImage = nullptr;
    delete m_levelImage;
    m_levelImage = nullptr;
    // m_forms is indexed directly here, so the game-over form is hidden only when any forms were
    // loaded.
    if (!m_forms.empty())
        GUIHideForm(m_forms[GAME_FORM_GAME_OVER], true);
    CurrentLevelPath.clear();
    SongOverride.clear();
    m_song.Strip().DeleteImages();
    CGameModule::Exit();
}

void CGameScreen::Update(float dt)
{
    CGameModule::Update(dt);
    m_comboFx.RetireFinished(dt);
    m_tileRemoveBlackFx.RetireFinished(dt);
    m_tileRemoveWhiteFx.RetireFinished(dt);
    m_remove10Fx.RetireFinished(dt);
    m_remove16Fx.RetireFinished(dt);
    m_remove20Fx.RetireFinished(dt);
    m_remove24Fx.RetireFinished(dt);
    if (m_scoreImage != nullptr)
        m_scoreImage->Animate(dt);
    if (m_levelImage != nullptr)
        m_levelImage->Animate(dt);
    for (CImage* image : m_backgroundLayers)
        image->Animate(dt);
    for (CImage* image : m_foregroundLayers)
        image->Animate(dt);
    // Dropping squares keep settling after the game is over; the steps below run only while it is
    // not.
    UpdateFalling(dt);
    if (m_gameOver)
        return;
    // Keys and fall go first so PositionPiece, last, places the piece where this step left it.
    StepInputAndFall(dt);
    StepTimerLine(dt);
    StepSong();
    PositionPiece();
}

void CGameScreen::Render()
{
    CRenderer* renderer = RendererInstance;
    if (renderer != nullptr) {
        renderer->Clear(m_colour, 1.0f);
        renderer->PushStates();
        renderer->ResetStates();
        SetSpriteRenderStates(*renderer);
    }
    const int layers = static_cast<int>(m_backgroundLayers.size());
    // Background layers 0 to m_revealedLayers inclusive are drawn, capped at the layer count: with
    // 2 revealed and 5 layers, layers 0, 1 and 2.
    for (int i = 0; i <= m_revealedLayers && i < layers; ++i)
        m_backgroundLayers[static_cast<size_t>(i)]->Render();
    m_remove24Fx.Render();
    m_remove20Fx.Render();
    m_remove16Fx.Render();
    m_remove10Fx.Render();
    for (CImage* image : m_foregroundLayers)
        image->Render();
    m_whiteSquares.Render();
    m_blackSquares.Render();
    m_frozenWhite.Render();
    m_frozenBlack.Render();
    for (ItemStack<CImage>& stack : m_blackCorners)
        stack.Render();
    for (ItemStack<CImage>& stack : m_whiteCorners)
        stack.Render();
    m_tileRemoveBlackFx.Render();
    m_tileRemoveWhiteFx.Render();
    m_comboFx.Render();
    for (CImage* image : m_timerImages)
        if (image != nullptr)
            image->Render();
    if (m_scoreImage != nullptr)
        m_scoreImage->Render();
    if (m_levelImage != nullptr)
        m_levelImage->Render();
    m_song.Strip().Render();
    if (CGUISystem* gui = GetGUISystem())
        gui->Render();

    // The complement of the clear colour keeps the overlay text readable: a background of 0 gives
    // 0xFFFFFFFF.
    const uint32_t colour = ~m_colour;
    if (LoadPercentage > 100.0) {
        char text[64];
        std::snprintf(text, sizeof(text), "System stress: %4.0f%%", LoadPercentage);
        GUIDrawText(nullptr, Scaled(0), Scaled(0), colour, text, ResolutionScale);
    }
    if (GodMode)
        GUIDrawText(nullptr, Scaled(450), Scaled(70), colour, "--- GOD MODE! ---", ResolutionScale);
    if (m_highScoreDisabled)
        GUIDrawText(nullptr, Scaled(420), Scaled(100), colour, "-- HIGH SCORE DISABLED --", ResolutionScale);
    if (renderer != nullptr)
        renderer->PopStates();
}

void CGameScreen::Pause()
{
    GUIShowFormAt(Form(GAME_FORM_PAUSED), 0, 0, true);
    CGameModule::Pause();
}

void CGameScreen::Resume()
{
    // The confirm form is hidden too, since Escape can resume while it is showing.
    GUIHideForm(Form(GAME_FORM_PAUSED), true);
    GUIHideForm(Form(GAME_FORM_CONFIRM), true);
    CGameModule::Resume();
}

void CGameScreen::OnWindowMessage(HWND /*window*/, UINT message, WPARAM wParam, LPARAM /*lParam*/)
{
    if (message != WM_CHAR)
        return;
    // Ignored once the game is over; each toggle, even back off, keeps the high score disabled for
    // the rest of this game.
    if (wParam == GOD_MODE_KEY) {
        if (!m_gameOver) {
            GodMode = !GodMode;
            m_highScoreDisabled = true;
        }
    } else if (wParam == 27) {
        if (m_paused)
            Resume();
        else
            Pause();
    }
}
