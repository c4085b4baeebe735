// CGameScreen: the screen module that plays one game (module id 5). It owns
// the board, the five pieces (four previews and the current one), the
// squares dropping after a removal, the sprite and effect pools, the song
// progression and the score. One object is one game.
#pragma once
#include <vector>

#include "app/GameModule.h"
#include "game/BoardTypes.h"
#include "game/EffectAnimation.h"
#include "game/ItemStack.h"
#include "game/SongProgress.h"

class CImage;
class TiXmlDocument;
class TiXmlElement;

// Game globals.
extern bool GodMode;
extern float FallSpeed;       // pixels per second at the 1024-wide layout
extern float FastFallSpeed;   // while the drop key is held, and of dropping squares
extern float MoveRepeatDelay; // repeat delay of the left, right and up actions
extern float TimerSpeed;      // timer-line columns per second
// 0 white, 1 black, 2 frozen white, 3 frozen black, 4-7 white corners,
// 8-11 black corners of the current game screen.
extern ItemStack<CImage>* SpriteStacks[12];

// Input actions the game screen reads.
const int ACTION_LEFT = 0;
const int ACTION_RIGHT = 1;
const int ACTION_UP_REPEAT = 2;
const int ACTION_DROP = 3;
const int ACTION_ROTATE_CW = 4;
const int ACTION_ROTATE_ACW = 5;

// Sprites in each of the four square pools (black, white, frozen black,
// frozen white) and in each of the eight block-corner pools.
const int SQUARE_POOL_SIZE = 184;
const int CORNER_POOL_SIZE = 50;


const int GAME_FORM_GAME_OVER = 0;
const int GAME_FORM_ENTER_NAME = 1;
const int GAME_FORM_PAUSED = 2;
const int GAME_FORM_CONFIRM = 3;

class CGameScreen : public CGameModule {
public:
    CGameScreen();
    ~CGameScreen() override;

    void Open(int id) override;
    void Update(float dt) override;
    void Pause() override;
    void Exit() override;
    void Resume() override;
    void Render() override;
    void OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Level load failure: logs the text, keeps it for the main menu, hides
    // the loading screen and asks the screen to close.
    void FailLoad(const char* text);
    void LoadLayers(std::vector<CImage*>& layers, const TiXmlElement* staticElement);
    // Adapts the loaded level to the screen size (ResolutionScale).
    void ApplyScale();

    // The four previews drawn at random, once the sprite pools are filled.
    void DealPreviews();
    // The board's starting state, the last step of a level's load, once the
    // previews are dealt: the play keys bound, the piece and the line at
    // their start, the pools published, the first piece taken and the cells
    // numbered.
    void StartBoard();
    // Fills SpriteStacks with this screen's pools.
    void PublishSpriteStacks();

    // Pieces, falling and landing.
    void NextPiece();
    void RandomizePiece(Piece& piece);
    bool CanFall() const;
    bool CanMoveLeft() const;
    bool CanMoveRight() const;
    void RotateClockwise(Piece& piece);
    void RotateAnticlockwise(Piece& piece);
    void LandPiece(Piece& piece, int column, int row);
    void PlaceSquare(int column, int row, const Square& square);
    bool TryMakeBlock(int tl, int tr, int bl, int br);
    void ApplyGravity();
    void UpdateFalling(float dt);
    void DemoteIsolatedSquares();
    void PositionPiece();
    // One step of the keys and the fall.
    void StepInputAndFall(float dt);

    // Sweep, removal and scoring.
    void StepTimerLine(float dt);
    void SweepColumn(int column);
    void RemoveMarked(int lastColumn);
    void AddScore(int points);
    void PlayGameSound(int slot);
    // The song check of one step, with the level-up.
    void StepSong();

    // The module's form at a position of its MODULE file; an invalid handle
    // when the file listed fewer forms.
    ResourceHandle Form(int position) const;

    BoardCell& Cell(int column, int row) { return m_cells[row * BOARD_COLUMNS + column]; }
    const BoardCell& Cell(int column, int row) const { return m_cells[row * BOARD_COLUMNS + column]; }

    Piece m_pieces[5];
    int m_pieceColumn = 7;
    int m_pieceRow = 11;
    int m_sweepColumn = 0;
    float m_fallOffset = 0.0f;
    float m_spawnDelay = 2.0f;
    float m_timerX = 0.0f;
    ItemStack<CImage> m_blackSquares;
    ItemStack<CImage> m_whiteSquares;
    ItemStack<CImage> m_frozenBlack;
    ItemStack<CImage> m_frozenWhite;
    ItemStack<CImage> m_blackCorners[4];
    ItemStack<CImage> m_whiteCorners[4];
    CImage* m_timerImages[10] = {};
    ItemStack<EffectAnimation> m_comboFx;
    ItemStack<EffectAnimation> m_remove24Fx;
    ItemStack<EffectAnimation> m_remove20Fx;
    ItemStack<EffectAnimation> m_remove16Fx;
    ItemStack<EffectAnimation> m_remove10Fx;
    ItemStack<EffectAnimation> m_tileRemoveBlackFx;
    ItemStack<EffectAnimation> m_tileRemoveWhiteFx;
    std::vector<CImage*> m_backgroundLayers;
    std::vector<CImage*> m_foregroundLayers;
    CImage* m_scoreImage = nullptr;
    CImage* m_levelImage = nullptr;
    std::vector<FallingSquare> m_fallingSquares;
    bool m_leftReleased = true;
    bool m_rightReleased = true;
    BoardCell m_cells[BOARD_CELLS];
    GameSound m_sounds[GAME_SOUND_SLOTS];
    SongProgress m_song;
    bool m_gameOver = false;
    bool m_highScoreDisabled = false;
    int m_revealedLayers = 0;
    int m_score = 0;
    int m_highScorePosition = -1;

    // Coordinates of the origins that the level file set (scaled once).
    bool m_originFromLevel[4] = {};
    int m_songStream = -1;  // stream record of a stream song, -1 for a sample song
    int m_songVolume = -1;

private:
    void RevealLayers(int reveal);

    // The level load and its steps in the order it calls them, each reading
    // one part of the level file. A false result has failed the load.
    struct LevelElements;
    bool LoadLevel();
    bool ReadSettings(const TiXmlDocument& document, LevelElements& level);
    void ReadDisplay(LevelElements& level);
    bool ReadImages(LevelElements& level);
    void FillEffectPools(const TiXmlElement* sfx);
    void ReadBackgroundAndForeground(const TiXmlElement* level);
    void ReadSong(const LevelElements& level);
    void ReadSongParts(const LevelElements& level);
    void ReadSounds(const TiXmlElement* sounds);
    void FillSpritePools(const LevelElements& level);
    void FinishLevelSounds();
    void DemoteCell(BoardCell& cell);
};
