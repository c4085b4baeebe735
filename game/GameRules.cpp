// The board rules of CGameScreen: pieces, falling and landing, gravity,
// blocks, the timer line's sweep, removal, scoring and the song check.
#include <cmath>   // Required for: fmod
#include <cstdio>  // Required for: snprintf
#include <cstdlib>  // Required for: rand

#include "engine/Input.h"
#include "game/GameScreen.h"
#include "game/HighScoreTable.h"
#include "game/StartUp.h"
#include "gui/GUISystem.h"
#include "gui/Image.h"

namespace {

bool ActionFired(int action)
{
    return InputActions[action].value != 0.0f;
}

}  // namespace

// Slots outside 0-7 and slots whose sample index is still -1 stay silent.
void CGameScreen::PlayGameSound(int slot)
{
    if (slot < 0 || slot >= GAME_SOUND_SLOTS)
        return;
    const GameSound& sound = m_sounds[slot];
    if (sound.sampleIndex >= 0)
        PlaySound(sound.sampleIndex, 1, sound.volume);
}

// Each square gets value 5 and its colour from the parity of rand(): odd is white, even is black.
// In GodMode the one number drawn before the loop serves all four squares, so the piece is a
// single colour.
void CGameScreen::RandomizePiece(Piece& piece)
{
    int r = rand();
    for (Square& square : piece.squares) {
        if (!GodMode)
            r = rand();
        square.value = 5.0f;
        if (r % 2 != 0) {
            square.colour = COLOR_WHITE;
            square.image = m_whiteSquares.Take(0, 0);
        } else {
            square.colour = COLOR_BLACK;
            square.image = m_blackSquares.Take(0, 0);
        }
    }
}

void CGameScreen::NextPiece()
{
    // m_pieces[4] is the falling piece and 0-3 the preview queue: the queue's head starts falling,
    // the rest move up and slot 3 is filled afresh.
    m_pieces[4] = m_pieces[0];
    m_pieces[0] = m_pieces[1];
    m_pieces[1] = m_pieces[2];
    m_pieces[2] = m_pieces[3];
    RandomizePiece(m_pieces[3]);
    for (int i = 0; i < 4; ++i)
        m_pieces[i].PlaceImages(PreviewOrigin.x, PreviewOrigin.y + i * 3 * CellHeight);
    m_spawnDelay = 2.0f;
    m_fallOffset = static_cast<float>(CellHeight) * -0.25f;
    m_pieceRow = 11;
}

bool CGameScreen::CanFall() const
{
    // The piece covers m_pieceRow and the row below, so the cells tested are two rows down; at row
    // 1 its bottom already sits on row 0 and it cannot fall.
    if (m_pieceRow < 2)
        return false;
    return Cell(m_pieceColumn, m_pieceRow - 2).colour == COLOR_EMPTY &&
           Cell(m_pieceColumn + 1, m_pieceRow - 2).colour == COLOR_EMPTY;
}

namespace {

// The sideways test shared by both directions: the column the piece would
// move into must be free beside both its rows, and beside the row below
// once the piece overlaps it.
bool SideFree(const CGameScreen& screen, int column)
{
    const int r = screen.m_pieceRow;
    // Still above the board (waiting or not yet at its row): no cell to test.
    if (r == 11 && (screen.m_fallOffset < 0.0f || screen.m_spawnDelay > 0.0f))
        return true;
    if (screen.Cell(column, r).colour != COLOR_EMPTY || screen.Cell(column, r - 1).colour != COLOR_EMPTY)
        return false;
    if (r >= 2 && screen.Cell(column, r - 2).colour != COLOR_EMPTY)
        return false;
    return true;
}

}  // namespace

bool CGameScreen::CanMoveLeft() const
{
    if (m_pieceColumn == 0)
        return false;
    return SideFree(*this, m_pieceColumn - 1);
}

bool CGameScreen::CanMoveRight() const
{
    // The piece is two columns wide, so column 14 is the rightmost it can take and the column
    // tested lies two to its right.
    if (m_pieceColumn >= 14)
        return false;
    return SideFree(*this, m_pieceColumn + 2);
}

void CGameScreen::RotateClockwise(Piece& piece)
{
    // Each square moves one corner on: bottom-left becomes top-left, top-left becomes top-right,
    // and so on round.
    const Piece old = piece;
    piece.squares[PIECE_TOP_LEFT] = old.squares[PIECE_BOTTOM_LEFT];
    piece.squares[PIECE_TOP_RIGHT] = old.squares[PIECE_TOP_LEFT];
    piece.squares[PIECE_BOTTOM_RIGHT] = old.squares[PIECE_TOP_RIGHT];
    piece.squares[PIECE_BOTTOM_LEFT] = old.squares[PIECE_BOTTOM_RIGHT];
}

void CGameScreen::RotateAnticlockwise(Piece& piece)
{
    const Piece old = piece;
    piece.squares[PIECE_TOP_LEFT] = old.squares[PIECE_TOP_RIGHT];
    piece.squares[PIECE_TOP_RIGHT] = old.squares[PIECE_BOTTOM_RIGHT];
    piece.squares[PIECE_BOTTOM_RIGHT] = old.squares[PIECE_BOTTOM_LEFT];
    piece.squares[PIECE_BOTTOM_LEFT] = old.squares[PIECE_TOP_LEFT];
}

void CGameScreen::StepInputAndFall(float dt)
{
    if (m_gameOver)
        return;
    // Sideways moves happen once per step while the action fires; the released flags let the move
    // sound play only on the first step of each press.
    if (!ActionFired(ACTION_LEFT)) {
        m_leftReleased = true;
    } else if (CanMoveLeft()) {
        m_pieceColumn -= 1;
        if (m_leftReleased)
            PlayGameSound(SOUND_MOVE);
        m_leftReleased = false;
    }
    if (!ActionFired(ACTION_RIGHT)) {
        m_rightReleased = true;
    } else if (CanMoveRight()) {
        m_pieceColumn += 1;
        if (m_rightReleased)
            PlayGameSound(SOUND_MOVE);
        m_rightReleased = false;
    }
    if (ActionFired(ACTION_ROTATE_CW)) {
        RotateClockwise(m_pieces[4]);
        PlayGameSound(SOUND_ROTATE);
        InputActions[ACTION_ROTATE_CW].latch = true;
    }
    if (ActionFired(ACTION_ROTATE_ACW)) {
        RotateAnticlockwise(m_pieces[4]);
        PlayGameSound(SOUND_ROTATE);
        InputActions[ACTION_ROTATE_ACW].latch = true;
    }
    // Dropping switches to the fast speed and cancels any wait left; the small negative value
    // makes the wait test below fail in this same step.
    float speed = FallSpeed;
    if (ActionFired(ACTION_DROP)) {
        speed = FastFallSpeed;
        m_spawnDelay = -0.001f;
    }
    if (m_spawnDelay > 0.0f) {
        m_spawnDelay -= dt;
        return;
    }
    // A negative offset means the piece is still above its row; crossing zero puts it at that row,
    // and a piece that cannot fall from there lands at once.
    const bool wasAbove = m_fallOffset < 0.0f;
    m_fallOffset += dt * speed * ResolutionScale;
    if (wasAbove && m_fallOffset >= 0.0f) {
        if (!CanFall()) {
            LandPiece(m_pieces[4], m_pieceColumn, m_pieceRow);
            PlayGameSound(SOUND_DROP);
        }
        return;
    }
    // A whole cell of offset moves the piece down a row and resets the offset to 0 without
    // carrying the rest: with CellHeight 32, an offset of 35 gives the next row at offset 0.
    if (m_fallOffset >= static_cast<float>(CellHeight)) {
        m_pieceRow -= 1;
        m_fallOffset = 0.0f;
        if (!CanFall()) {
            LandPiece(m_pieces[4], m_pieceColumn, m_pieceRow);
            PlayGameSound(SOUND_DROP);
            if (!m_gameOver)
                NextPiece();
        }
    }
}

void CGameScreen::LandPiece(Piece& piece, int column, int row)
{
    // Bottom squares go first: each PlaceSquare runs gravity, and a top square placed over a still
    // empty cell would be sent falling.
    PlaceSquare(column, row - 1, piece.squares[PIECE_BOTTOM_LEFT]);
    PlaceSquare(column + 1, row - 1, piece.squares[PIECE_BOTTOM_RIGHT]);
    PlaceSquare(column, row, piece.squares[PIECE_TOP_LEFT]);
    PlaceSquare(column + 1, row, piece.squares[PIECE_TOP_RIGHT]);
    AddScore(10);
    InputActions[ACTION_DROP].latch = true;

    // Indices 160-191 are rows 10 and 11 in the row-major order PlaceSquare's lambda uses;
    // anything left there, a reserved target included, ends the game.
    bool overflow = false;
    for (int i = BOARD_VISIBLE_ROWS * BOARD_COLUMNS; i < BOARD_CELLS; ++i)
        overflow = overflow || m_cells[i].colour != COLOR_EMPTY;
    if (!overflow)
        return;
    m_gameOver = true;
    // The song plays out the part it is in, and no more.
    m_song.Halt(m_soundDevice);
    if (!m_forms.empty())
        GUIShowFormAt(m_forms[GAME_FORM_GAME_OVER], 256, 300, true);
    if (CGUISystem* gui = GetGUISystem()) {
        gui->m_pointerHideDelay = 0.0f;
        gui->m_pointerCountdown = 0.0f;
    }
    if (!m_highScoreDisabled)
        m_highScorePosition = HighScorePlace(m_score);
}

void CGameScreen::PlaceSquare(int column, int row, const Square& square)
{
    // The cell's old sprite goes back to its stack first; the square's image, taken in
    // RandomizePiece or carried by a falling square, is then held by the cell.
    BoardCell& cell = Cell(column, row);
    cell.ReleaseSprite();
    cell.colour = square.colour;
    cell.value = square.value;
    cell.image = square.image;
    if (cell.image != nullptr)
        cell.image->SetPosition(cell.ScreenX(), cell.ScreenY());
    // Gravity runs before blocks are looked for, so a square with space below has already become a
    // falling square and its cell no longer matches.
    ApplyGravity();

    auto at = [](int c, int r) { return r * BOARD_COLUMNS + c; };
    const int c = column;
    const int r = row;
    // These are the four 2 x 2 blocks the cell can be a corner of, each tried only within columns
    // 0-15 and rows 0-9. A cell at column 0, row 0 tries only the block up and to its right.
    if (c > 0 && r > 0)
        TryMakeBlock(at(c - 1, r), at(c, r), at(c - 1, r - 1), at(c, r - 1));
    if (c > 0 && r < 9)
        TryMakeBlock(at(c - 1, r + 1), at(c, r + 1), at(c - 1, r), at(c, r));
    if (c < 15 && r > 0)
        TryMakeBlock(at(c, r), at(c + 1, r), at(c, r - 1), at(c + 1, r - 1));
    if (c < 15 && r < 9)
        TryMakeBlock(at(c, r + 1), at(c + 1, r + 1), at(c, r), at(c + 1, r));
}

// Arguments are cell indices, top-left first. A block forms when the top-left is black or white
// and the other three share its colour unmarked. Cells already in another block are taken again,
// each getting its corner 0-3 in argument order.
bool CGameScreen::TryMakeBlock(int tl, int tr, int bl, int br)
{
    const int a = m_cells[tl].colour;
    if (a != COLOR_BLACK && a != COLOR_WHITE)
        return false;
    int count = 0;
    for (int i : {tr, bl, br})
        if (m_cells[i].colour == a && !m_cells[i].marked)
            ++count;
    if (count != 3)
        return false;
    const int cells[4] = {tl, tr, bl, br};
    for (int k = 0; k < 4; ++k) {
        BoardCell& cell = m_cells[cells[k]];
        cell.ReleaseSprite();
        cell.corner = k;
        cell.RefreshSprite();
    }
    m_comboFx.Take(m_cells[tl].ScreenX(), m_cells[tl].ScreenY());
    return true;
}

void CGameScreen::DemoteCell(BoardCell& cell)
{
    cell.ReleaseSprite();
    cell.corner = -1;
    cell.RefreshSprite();
}

// Each column is scanned bottom up, with k counting the empty cells passed. A black or white cell
// with k > 0 becomes a falling square aimed k rows lower, and its target is reserved at once.
// Example: rows 0-1 empty and white in row 2 give a target of row 0, two cell heights down.
void CGameScreen::ApplyGravity()
{
    bool dropped = false;
    for (int c = 0; c < BOARD_COLUMNS; ++c) {
        int k = 0;
        for (int r = 0; r < BOARD_ROWS; ++r) {
            BoardCell& cell = Cell(c, r);
            if (cell.colour == COLOR_EMPTY) {
                ++k;
                continue;
            }
            if (cell.colour == COLOR_RESERVED || k == 0)
                continue;
            if (cell.corner != -1)
                DemoteCell(cell);
            FallingSquare falling;
            falling.square.colour = cell.colour;
            falling.square.value = cell.value;
            falling.square.image = cell.image;
            falling.x = CellScreenX(c);
            falling.y = static_cast<float>(CellScreenY(r));
            falling.targetY = falling.y + static_cast<float>(k * CellHeight);
            falling.targetColumn = c;
            falling.targetRow = r - k;
            cell.Clear();
            Cell(c, r - k).colour = COLOR_RESERVED;
            m_fallingSquares.push_back(falling);
            dropped = true;
        }
    }
    if (dropped)
        DemoteIsolatedSquares();
}

void CGameScreen::UpdateFalling(float dt)
{
    // Landing squares can start new drops (gravity runs inside PlaceSquare);
    // those join the list after the ones walked here and move from the next
    // step on, so the walk never sees the list change under it.
    std::vector<FallingSquare> walking;
    walking.swap(m_fallingSquares);
    std::vector<FallingSquare> stillFalling;
    for (FallingSquare& falling : walking) {
        // Squares fall at the fast speed; one that reaches its target is placed there, replacing
        // the reserved mark.
        falling.y += FastFallSpeed * dt * ResolutionScale;
        if (falling.y < falling.targetY) {
            if (falling.square.image != nullptr)
                falling.square.image->SetPosition(falling.x, static_cast<int>(falling.y));
            stillFalling.push_back(falling);
        } else {
            PlaceSquare(falling.targetColumn, falling.targetRow, falling.square);
        }
    }
    stillFalling.insert(stillFalling.end(), m_fallingSquares.begin(), m_fallingSquares.end());
    m_fallingSquares.swap(stillFalling);
    ApplyGravity();
}

void CGameScreen::DemoteIsolatedSquares()
{
    // A block cell with no block cell beside it in its row loses its corner sprite; only rows 0-9
    // are checked.
    for (int c = 0; c < BOARD_COLUMNS; ++c) {
        for (int r = 0; r < BOARD_VISIBLE_ROWS; ++r) {
            BoardCell& cell = Cell(c, r);
            if (cell.corner == -1)
                continue;
            const bool left = c > 0 && Cell(c - 1, r).corner != -1;
            const bool right = c < 15 && Cell(c + 1, r).corner != -1;
            if (!left && !right)
                DemoteCell(cell);
        }
    }
}

void CGameScreen::PositionPiece()
{
    const int x = m_pieceColumn * CellWidth + BoardOrigin.x;
    const int y = static_cast<int>(static_cast<float>(BoardOrigin.y - (m_pieceRow - 1) * CellHeight) + m_fallOffset);
    m_pieces[4].PlaceImages(x, y);
}

void CGameScreen::StepTimerLine(float dt)
{
    if (m_gameOver || CellWidth <= 0)
        return;
    const int previous = static_cast<int>(m_timerX / static_cast<float>(CellWidth));
    // The line moves TimerSpeed cells per second.
    m_timerX += static_cast<float>(CellWidth) * dt * TimerSpeed;
    const float width = static_cast<float>(16 * CellWidth);
    // At or past the right edge the line wraps. What it went past the edge
    // is carried into the next pass: dropped, every pass would last up to
    // a step longer than the song's bars, and the line would fall behind
    // the music a little more with each pass.
    bool wrapped = false;
    // Negative or NaN positions are reset to 0.
    if (!(m_timerX >= 0.0f)) {
        m_timerX = 0.0f;
    } else if (m_timerX >= width) {
        m_timerX = std::fmod(m_timerX, width);
        wrapped = true;
    }
    for (int i = 0; i < 10; ++i) {
        if (m_timerImages[i] != nullptr)
            m_timerImages[i]->SetPosition(BoardOrigin.x - TimerImageOffset + static_cast<int>(m_timerX),
                                          BoardOrigin.y + CellHeight - i * CellHeight);
    }
    int column = static_cast<int>(m_timerX / static_cast<float>(CellWidth));
    // A pass always ends in column 0, where the wrap erases what is marked,
    // even when a fast line lands beyond it.
    if (wrapped && column != 0)
        SweepColumn(0);
    // Example with CellWidth 32 (width 512): from 500, a step of 20 gives 520, wrapped to 8; the
    // column goes from 15 to 0, so column 0 is swept.
    if (column != previous) {
        if (column >= 16)
            column = 0;
        if (column < 0)
            column = 0;
        SweepColumn(column);
    }
}

// Sweeping column 0 first removes what the last pass marked in every column. Then each unmarked
// block cell in the column is marked. A column with none to mark ends the run, and everything
// marked from column 0 up to it is removed.
void CGameScreen::SweepColumn(int column)
{
    if (column < 0 || column >= BOARD_COLUMNS)
        return;
    m_sweepColumn = column;
    if (column == 0)
        RemoveMarked(15);
    int marked = 0;
    for (int r = 0; r < BOARD_VISIBLE_ROWS; ++r) {
        BoardCell& cell = Cell(column, r);
        if (cell.corner == -1 || cell.marked)
            continue;
        cell.ReleaseSprite();
        cell.marked = true;
        cell.RefreshSprite();
        ++marked;
    }
    if (marked == 0)
        RemoveMarked(column);
}

void CGameScreen::RemoveMarked(int lastColumn)
{
    // Each marked cell in rows 0-9, columns 0 to lastColumn, shows its removal effect, adds its
    // value and is cleared.
    float sum = 0.0f;
    int n = 0;
    for (int r = 0; r < BOARD_VISIBLE_ROWS; ++r) {
        for (int c = 0; c <= lastColumn && c < BOARD_COLUMNS; ++c) {
            BoardCell& cell = Cell(c, r);
            if (!cell.marked)
                continue;
            if (cell.colour == COLOR_WHITE)
                m_tileRemoveWhiteFx.Take(cell.ScreenX(), cell.ScreenY());
            else if (cell.colour == COLOR_BLACK)
                m_tileRemoveBlackFx.Take(cell.ScreenX(), cell.ScreenY());
            sum += cell.value;
            ++n;
            cell.ReleaseSprite();
            cell.Clear();
        }
    }
    if (n <= 0)
        return;
    // The base score is the rounded sum of values. Ten or more cells add a bonus of that sum times
    // 1, 1.5, 2 or 3, plus its sound and effect and a song advance. Example: 16 cells of value 5
    // sum to 80, scoring 80 plus 120.
    AddScore(static_cast<int>(sum + 0.5f));
    DemoteIsolatedSquares();

    float factor = 0.0f;
    int slot = -1;
    ItemStack<EffectAnimation>* effect = nullptr;
    if (n >= 24) {
        factor = 3.0f;
        slot = SOUND_REMOVE24;
        effect = &m_remove24Fx;
    } else if (n >= 20) {
        factor = 2.0f;
        slot = SOUND_REMOVE20;
        effect = &m_remove20Fx;
    } else if (n >= 16) {
        factor = 1.5f;
        slot = SOUND_REMOVE16;
        effect = &m_remove16Fx;
    } else if (n >= 10) {
        factor = 1.0f;
        slot = SOUND_REMOVE10;
        effect = &m_remove10Fx;
    }
    if (effect == nullptr)
        return;
    AddScore(static_cast<int>(factor * sum + 0.5f));
    PlayGameSound(slot);
    effect->Take(ScreenWidth / 2, ScreenHeight / 2);
    m_song.RequestAdvance(m_soundDevice);
}

void CGameScreen::AddScore(int points)
{
    // Zero and negative points are ignored; the text shows six zero-padded digits, 420 as 000420.
    if (points <= 0)
        return;
    m_score += points;
    if (m_scoreImage != nullptr) {
        char text[32];
        std::snprintf(text, sizeof(text), "%06i", m_score);
        m_scoreImage->SetText(text);
    }
}

void CGameScreen::RevealLayers(int reveal)
{
    // The revealed count is capped at the last layer index: with 3 layers, 1 revealed and 5 more
    // asked for, it stops at 2.
    m_revealedLayers += reveal;
    const unsigned count = static_cast<unsigned>(m_backgroundLayers.size());
    if (static_cast<unsigned>(m_revealedLayers) >= count)
        m_revealedLayers = static_cast<int>(count) - 1;
}

void CGameScreen::StepSong()
{
    // Step returns how many layers to reveal; only a level change raises the fall speed by a fifth
    // and redraws the level text.
    const int levelBefore = m_song.Level();
    RevealLayers(m_song.Step(m_soundDevice));
    if (m_song.Level() == levelBefore)
        return;
    // In double, so that two level-ups give exactly 144 from 100.
    FallSpeed = static_cast<float>(static_cast<double>(FallSpeed) * 1.2);
    if (m_levelImage != nullptr) {
        char text[32];
        std::snprintf(text, sizeof(text), "%i\n", m_song.Level());
        m_levelImage->SetText(text);
    }
}
