// Seeded scripted games: every step checks the invariants of the board and
// the pools, and the recorded trace must be the same on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "app/MainLoop.h"
#include "platform/win32/Win32.h"

namespace {

// A scripted player: for each new piece it picks the lowest two-column spot
// (with a little variety from its own generator, not rand), turns the piece
// a few times, walks it there and drops it. It only holds keys; everything
// reaches the game through UpdateInput.
struct KeyScript {
    // Kept apart from the game's rand, which srand seeds, so the script's choices never shift the
    // game's own sequence.
    uint32_t state;
    int held = -1;
    int target = -1;
    int turns = 0;
    int gap = 0;
    int Next()
    {
        // Each call advances the state by one multiply-add step and returns bits 16 to 30, a value
        // from 0 to 32767.
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
    // One past the highest occupied row of the column, or 0 when it is empty: cells filled at rows
    // 0 and 3 give 4.
    static int Height(const CGameScreen& screen, int column)
    {
        int h = 0;
        for (int r = 0; r < BOARD_ROWS; ++r)
            if (screen.Cell(column, r).colour != COLOR_EMPTY)
                h = r + 1;
        return h;
    }
    void Advance(const CGameScreen& screen)
    {
        // A piece counts as new only while it sits at row 11 and m_spawnDelay is still above 1.9,
        // so the spot is picked once per piece.
        const bool newPiece = screen.m_pieceRow == 11 && screen.m_spawnDelay > 1.9f;
        if (newPiece && target < 0) {
            int best = 0;
            int bestHeight = 1000;
            // Starting the scan at a random column varies the pick, because ties keep the first
            // column met: with shift 5 the order is 5 to 14 and then 0 to 4.
            const int shift = Next() % 15;
            for (int k = 0; k < 15; ++k) {
                const int c = (k + shift) % 15;
                const int h = std::max(Height(screen, c), Height(screen, c + 1));
                if (h < bestHeight) {
                    bestHeight = h;
                    best = c;
                }
            }
            target = best;
            turns = Next() % 4;
        }
        // Clearing the target once the piece has left row 11 lets the next spawn choose afresh.
        if (!newPiece && screen.m_pieceRow < 11)
            target = -1;
        if (gap > 0) {  // release between presses so each press counts
            --gap;
            held = -1;
            return;
        }
        // Order of work: every turn first, then the walk to the target column, then the drop.
        if (target < 0) {
            held = -1;
        } else if (turns > 0) {
            held = VK_UP;
            --turns;
            // One released step follows each UP, so every turn reaches the game as a separate
            // press.
            gap = 1;
        } else if (screen.m_pieceColumn > target) {
            held = VK_LEFT;
        } else if (screen.m_pieceColumn < target) {
            held = VK_RIGHT;
        } else {
            held = VK_DOWN;
        }
    }
};
// A global, since ScriptedKeyState is handed over as a plain function and has no other way to
// reach the script.
KeyScript* g_keys = nullptr;

short ScriptedKeyState(int key)
{
    // Only the one held key reads as down, through the high bit of the returned short.
    return g_keys != nullptr && key == g_keys->held ? static_cast<short>(0x8000) : 0;
}

uint64_t BoardHash(const CGameScreen& screen)
{
    // FNV-1a over every cell, so any change of colour, mark or corner alters the step's hash.
    uint64_t h = 1469598103934665603ull;
    for (const BoardCell& cell : screen.m_cells) {
        const uint64_t v = static_cast<uint64_t>(cell.colour + 2) | (cell.marked ? 8u : 0u) |
                           (static_cast<uint64_t>(cell.corner + 1) << 4);
        h = (h ^ v) * 1099511628211ull;
    }
    return h;
}

// Squares erased by one removal, from the points it scored.
int ErasedFromPoints(int points)
{
    // Rebuilds the score for n squares (5 each, plus a bonus of 1x from 10, 1.5x from 16, 2x from
    // 20, 3x from 24) until one matches: 16 squares give 80 + 120 = 200.
    for (int n = 1; n <= 200; ++n) {
        const float sum = 5.0f * static_cast<float>(n);
        int total = static_cast<int>(sum + 0.5f);
        if (n >= 24)
            total += static_cast<int>(3.0f * sum + 0.5f);
        else if (n >= 20)
            total += static_cast<int>(2.0f * sum + 0.5f);
        else if (n >= 16)
            total += static_cast<int>(1.5f * sum + 0.5f);
        else if (n >= 10)
            total += static_cast<int>(sum + 0.5f);
        if (total == points)
            return n;
    }
    return -1;
}

struct Trace {
    std::vector<uint64_t> hashes;
    std::vector<int> scores;
    int landed = 0;
    int erased = 0;
    bool gameOver = false;
};

// Every pool must account for each sprite as free or in use, and each shown cell must hold a
// sprite in use in its own pool.
void CheckPools(const CGameScreen& screen)
{
    for (ItemStack<CImage>* stack : SpriteStacks) {
        ASSERT_NE(stack, nullptr);
        ASSERT_EQ(stack->freeItems.size() + stack->inUse.size(), stack->allItems.size()) << stack->name;
    }
    for (const BoardCell& cell : screen.m_cells) {
        const int index = cell.SpriteStackIndex();
        if (index < 0) {
            ASSERT_TRUE(cell.colour == COLOR_EMPTY || cell.colour == COLOR_RESERVED);
            continue;
        }
        ASSERT_NE(cell.image, nullptr) << "cell " << cell.index;
        ASSERT_EQ(SpriteStacks[index]->inUse.count(cell.image), 1u)
            << "cell " << cell.index << " shows a sprite of another pool";
        ASSERT_FALSE(cell.colour == COLOR_EMPTY && (cell.marked || cell.corner != -1));
    }
}

Trace PlayScriptedGame(uint32_t seed, int steps)
{
    Trace trace;
    ClearInput();
    BindAction(ACTION_LEFT, {MoveRepeatDelay, VK_LEFT});
    BindAction(ACTION_RIGHT, {MoveRepeatDelay, VK_RIGHT});
    BindAction(ACTION_UP_REPEAT, {MoveRepeatDelay, VK_UP});
    BindAction(ACTION_DROP, {0.0f, VK_DOWN});
    BindAction(ACTION_ROTATE_CW, {0.0f, VK_UP});
    BindAction(ACTION_ROTATE_ACW, {0.0f, VK_SPACE});
    KeyScript keys{seed};
    g_keys = &keys;
    SetKeyStateFunction(ScriptedKeyState);
    // Seeds the game's rand, so two runs with the same seed get the same pieces.
    srand(seed);
    // A fixed speed of 4.0, so both runs of a seed time their steps alike.
    TimerSpeed = static_cast<float>(16.0 / 8.0 * 120.0 / 60.0);
    {
        TestGameScreen screen;
        for (int step = 0; step < steps && !trace.gameOver; ++step) {
            keys.Advance(screen);
            const int scoreBefore = screen.m_score;
            UpdateInput(MODULE_STEP);
            screen.Update(MODULE_STEP);
            // A landing resets m_spawnDelay to exactly 2.0 (or ends the game) and scores 10, which
            // is taken off so the rest is removal points.
            const bool landed = screen.m_spawnDelay == 2.0f || (screen.m_gameOver && !trace.gameOver);
            trace.gameOver = screen.m_gameOver;
            int points = screen.m_score - scoreBefore;
            if (landed) {
                ++trace.landed;
                points -= 10;
            }
            if (points > 0) {
                const int n = ErasedFromPoints(points);
                EXPECT_GT(n, 0) << "step " << step << " scored " << points;
                trace.erased += n;
            }
            CheckPools(screen);
            // An ASSERT inside CheckPools returns only from CheckPools, so the loop checks for a
            // fatal failure here and stops.
            if (::testing::Test::HasFatalFailure())
                break;
            int squares = 0;
            for (const BoardCell& cell : screen.m_cells)
                squares += cell.colour == COLOR_BLACK || cell.colour == COLOR_WHITE;
            squares += static_cast<int>(screen.m_fallingSquares.size());
            // Each landed piece adds four squares, so landings times four less the erased squares
            // must equal the squares on the board and falling.
            EXPECT_EQ(trace.landed * 4 - trace.erased, squares) << "step " << step;
            trace.hashes.push_back(BoardHash(screen));
            trace.scores.push_back(screen.m_score);
        }
    }
    SetKeyStateFunction(nullptr);
    g_keys = nullptr;
    ClearInput();
    return trace;
}

}  // namespace

TEST(Replay, ScriptedGamesKeepEveryInvariantAndReplayIdentically)
{
    const uint32_t seeds[] = {1u, 777u, 20261215u};
    for (uint32_t seed : seeds) {
        // The first run must pass cleanly and land more than ten pieces; a second run with the
        // same seed must give the same hash and score at every step.
        const Trace first = PlayScriptedGame(seed, 9000);  // three minutes of play
        ASSERT_FALSE(::testing::Test::HasFailure()) << "seed " << seed;
        EXPECT_GT(first.landed, 10) << "seed " << seed;
        const Trace second = PlayScriptedGame(seed, 9000);
        EXPECT_EQ(first.hashes, second.hashes) << "seed " << seed;
        EXPECT_EQ(first.scores, second.scores) << "seed " << seed;
    }
}
