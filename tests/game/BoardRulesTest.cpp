#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GameTestSupport.h"
#include "game/HighScoreTable.h"
#include "platform/win32/Win32.h"

namespace {

std::vector<std::string> Rows10(std::vector<std::string> top)
{
    while (top.size() < 10)
        top.insert(top.begin(), "................");
    return top;
}

}  // namespace

TEST(BoardRules, FallAndSideTestsOnAsciiBoards)
{
    struct Case {
        const char* what;
        std::vector<std::string> board;  // rows 9..0
        int column;
        int row;
        float offset;
        float spawnDelay;
        bool fall;
        bool left;
        bool right;
    };
    const std::string empty(16, '.');
    const std::vector<std::string> topRowFull = {"BBBBBBBBBBBBBBBB", empty, empty, empty, empty,
                                                 empty, empty, empty, empty, empty};
    const Case cases[] = {
        {"empty board mid-air", Rows10({}), 7, 5, 0.0f, 0.0f, true, true, true},
        {"bottom rows", Rows10({}), 7, 1, 0.0f, 0.0f, false, true, true},
        {"column 0", Rows10({}), 0, 5, 0.0f, 0.0f, true, false, true},
        {"column 13", Rows10({}), 13, 5, 0.0f, 0.0f, true, true, true},
        {"column 14", Rows10({}), 14, 5, 0.0f, 0.0f, true, true, false},
        {"square below left", Rows10({"................", ".......B........", empty, empty}), 7, 5, 0.0f, 0.0f, true, true, true},
        {"square right under", Rows10({"....................", "..............", "........B......."}), 7, 2, 0.0f, 0.0f, false, true, true},
        {"reserved below", Rows10({"........R......."}), 7, 2, 0.0f, 0.0f, false, true, true},
        {"left neighbour in row", Rows10({"......B........."}), 7, 1, 0.0f, 0.0f, false, false, true},
        {"right neighbour one row below the piece", Rows10({"................", ".........W......", "................"}), 7, 3, 0.0f, 0.0f, true, true, false},
        {"row 11 above the board moves freely", topRowFull, 7, 11, -5.0f, 0.0f, false, true, true},
        {"row 11 waiting moves freely", topRowFull, 7, 11, 0.5f, 1.0f, false, true, true},
        {"row 11 dropping tests the cells", topRowFull, 7, 11, 0.5f, 0.0f, false, false, false},
    };
    for (const Case& c : cases) {
        TestGameScreen screen(SQUARE_POOL_SIZE, false);
        SetBoard(screen, c.board);
        screen.m_pieceColumn = c.column;
        screen.m_pieceRow = c.row;
        screen.m_fallOffset = c.offset;
        screen.m_spawnDelay = c.spawnDelay;
        EXPECT_EQ(screen.CanFall(), c.fall) << c.what;
        EXPECT_EQ(screen.CanMoveLeft(), c.left) << c.what;
        EXPECT_EQ(screen.CanMoveRight(), c.right) << c.what;
    }
}

TEST(BoardRules, RotationsPermuteTheFourSquares)
{
    TestGameScreen screen(SQUARE_POOL_SIZE, false);
    Piece piece;
    for (int i = 0; i < 4; ++i)
        piece.squares[i].value = static_cast<float>(i);  // tl tr bl br = 0 1 2 3
    screen.RotateClockwise(piece);
    EXPECT_EQ(piece.squares[PIECE_TOP_LEFT].value, 2.0f);
    EXPECT_EQ(piece.squares[PIECE_TOP_RIGHT].value, 0.0f);
    EXPECT_EQ(piece.squares[PIECE_BOTTOM_RIGHT].value, 1.0f);
    EXPECT_EQ(piece.squares[PIECE_BOTTOM_LEFT].value, 3.0f);
    screen.RotateAnticlockwise(piece);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(piece.squares[i].value, static_cast<float>(i));
}

TEST(BoardRules, LandingBlocksGravityAndDemotion)
{
    struct Case {
        const char* what;
        std::vector<std::string> before;  // rows 9..0
        const char* piece;                // tl tr bl br colours
        int column;
        int row;
        std::vector<std::string> after;   // after every drop has landed
    };
    const Case cases[] = {
        {"flat landing makes a block", Rows10({}), "BBBB", 3, 1,
         Rows10({"...bb...........", "...bb..........."})},
        {"half over a hole drops one column", Rows10({"....B..........."}), "WWWW", 3, 2,
         Rows10({"....W...........", "...WW...........", "...WB..........."})},
        {"mixed piece, no block", Rows10({}), "BWWB", 0, 1, Rows10({"BW..............", "WB.............."})},
        {"landing next to a same-colour pair", Rows10({"WW..............", "WW.............."}), "WWWW", 2, 1,
         Rows10({"Wwww............", "Wwww............"})},
    };
    for (const Case& c : cases) {
        TestGameScreen screen;
        SetBoard(screen, c.before);
        Piece piece;
        for (int i = 0; i < 4; ++i) {
            piece.squares[i].colour = c.piece[i] == 'W' ? COLOR_WHITE : COLOR_BLACK;
            piece.squares[i].value = 5.0f;
            piece.squares[i].image = (c.piece[i] == 'W' ? screen.m_whiteSquares : screen.m_blackSquares).Take(0, 0);
        }
        screen.LandPiece(piece, c.column, c.row);
        for (int step = 0; step < 50 && !screen.m_fallingSquares.empty(); ++step)
            screen.UpdateFalling(0.02f);
        EXPECT_EQ(BoardRows(screen), c.after) << c.what;
        EXPECT_EQ(screen.m_score, 10) << c.what;
        EXPECT_FALSE(screen.m_gameOver) << c.what;
    }
}

TEST(BoardRules, BlockTestIgnoresTheTopLeftMarkAndRefusesMarkedPartners)
{
    TestGameScreen screen;
    SetBoard(screen, Rows10({"BB..............", "BB.............."}));
    screen.Cell(0, 1).marked = true;
    EXPECT_TRUE(screen.TryMakeBlock(16, 17, 0, 1));
    EXPECT_EQ(screen.Cell(0, 1).corner, 0);
    EXPECT_EQ(screen.Cell(1, 0).corner, 3);

    SetBoard(screen, Rows10({"BB..............", "BB.............."}));
    screen.Cell(1, 1).marked = true;
    EXPECT_FALSE(screen.TryMakeBlock(16, 17, 0, 1));
    SetBoard(screen, Rows10({"BW..............", "BB.............."}));
    EXPECT_FALSE(screen.TryMakeBlock(16, 17, 0, 1));
    SetBoard(screen, Rows10({"RR..............", "RR.............."}));
    EXPECT_FALSE(screen.TryMakeBlock(16, 17, 0, 1));
}

TEST(BoardRules, OverlappingBlocksKeepTheCornerOfTheLastBlock)
{
    TestGameScreen screen;
    SetBoard(screen, Rows10({"BBB.............", "BBB.............."}));
    EXPECT_TRUE(screen.TryMakeBlock(16, 17, 0, 1));
    EXPECT_TRUE(screen.TryMakeBlock(17, 18, 1, 2));
    EXPECT_EQ(screen.Cell(1, 1).corner, 0);  // top-left of the second block
    EXPECT_EQ(screen.Cell(0, 1).corner, 0);
}

TEST(BoardRules, ErasingUnderABlockDropsAndDemotesIt)
{
    TestGameScreen screen;
    SetBoard(screen, Rows10({"BB..............", "BB..............", "WB.............."}));
    screen.TryMakeBlock(32, 33, 16, 17);
    ASSERT_EQ(BoardRows(screen)[7], "bb..............");
    // Erase the white square under the left half.
    screen.Cell(0, 0).ReleaseSprite();
    screen.Cell(0, 0).Clear();
    screen.ApplyGravity();
    for (int step = 0; step < 50 && !screen.m_fallingSquares.empty(); ++step)
        screen.UpdateFalling(0.02f);
    // The left pair dropped one row, lost its block and formed a new block
    // with the right column where it landed; the right column's top square
    // is left over.
    const std::vector<std::string> rows = BoardRows(screen);
    EXPECT_EQ(rows[7], ".B..............");
    EXPECT_EQ(rows[8], "bb..............");
    EXPECT_EQ(rows[9], "bb..............");
}

TEST(BoardRules, GameOverWhenASquareRestsInTheOverflowRows)
{
    HighScores[0] = 1100;
    TestGameScreen screen;
    std::vector<std::string> full(10, "BWBWBWBWBWBWBWBW");
    SetBoard(screen, full);
    Piece piece;
    for (Square& s : piece.squares) {
        s.colour = COLOR_BLACK;
        s.value = 5.0f;
    }
    screen.m_score = 2000;
    screen.LandPiece(piece, 7, 11);
    EXPECT_TRUE(screen.m_gameOver);
    EXPECT_EQ(screen.m_highScorePosition, 0);
}

TEST(BoardRules, ScoringTableForOneToThirtySquares)
{
    for (int n = 1; n <= 30; ++n) {
        TestGameScreen screen(SQUARE_POOL_SIZE, false);
        for (int i = 0; i < n; ++i) {
            BoardCell& cell = screen.Cell(i % 16, i / 16);
            cell.colour = COLOR_BLACK;
            cell.value = 5.0f;
            cell.corner = 0;
            cell.marked = true;
        }
        // A started song of one looping part without a sound.
        SongPart part;
        part.loop = 1;
        screen.m_song.SetParts({part});
        screen.m_song.Start(screen.m_soundDevice);
        const bool requestedBefore = screen.m_song.AdvanceRequested();
        screen.RemoveMarked(15);
        int expected = 5 * n;
        if (n >= 24)
            expected += 15 * n;
        else if (n >= 20)
            expected += 10 * n;
        else if (n >= 16)
            expected += static_cast<int>(7.5f * n + 0.5f);
        else if (n >= 10)
            expected += 5 * n;
        EXPECT_EQ(screen.m_score, expected) << n << " squares";
        EXPECT_EQ(screen.m_song.AdvanceRequested(), n >= 10 || requestedBefore) << n << " squares";
    }
    // The table's figures.
    struct Figure {
        int n;
        int score;
    };
    for (Figure f : {Figure{9, 45}, Figure{10, 100}, Figure{16, 200}, Figure{17, 213}, Figure{19, 238},
                     Figure{20, 300}, Figure{24, 480}}) {
        TestGameScreen screen(SQUARE_POOL_SIZE, false);
        for (int i = 0; i < f.n; ++i) {
            BoardCell& cell = screen.Cell(i % 16, i / 16);
            cell.colour = COLOR_WHITE;
            cell.value = 5.0f;
            cell.corner = 1;
            cell.marked = true;
        }
        screen.RemoveMarked(15);
        EXPECT_EQ(screen.m_score, f.score) << f.n;
    }
}

TEST(BoardRules, SweepMarksBlocksAndErasesAtTheFirstEmptyColumnOrTheWrap)
{
    TestGameScreen screen;
    TimerSpeed = 8.0f;  // two columns per 0.25 s
    // A block in columns 2-3 and one in columns 8-9.
    SetBoard(screen, Rows10({"..BB....WW......", "..BB....WW......"}));
    screen.TryMakeBlock(18, 19, 2, 3);
    screen.TryMakeBlock(24, 25, 8, 9);
    std::vector<int> swept;
    std::vector<int> scores;
    // Step the line by exactly one column at a time.
    for (int i = 0; i < 16; ++i) {
        screen.StepTimerLine(1.0f / TimerSpeed);
        swept.push_back(screen.m_sweepColumn);
        scores.push_back(screen.m_score);
    }
    EXPECT_EQ(swept.front(), 1);  // the game starts inside column 0
    EXPECT_EQ(swept.back(), 0);   // and the wrap sweeps column 0 once
    // Columns 2 and 3 mark the first block; column 4 erases it (20 points).
    EXPECT_EQ(scores[2], 0);
    EXPECT_EQ(scores[3], 20);
    // The second block goes at column 10.
    EXPECT_EQ(scores[9], 40);
    EXPECT_EQ(BoardRows(screen)[9], "................");
}

// The line crosses the 16 columns in exactly `repeat` beats, pass after
// pass: over ten minutes of 0.02 s steps, the k-th wrap comes on the first
// step at or past k passes of the song's time (a step either side at most,
// where the float sum of the steps lands a hair off the edge), at both
// shipped tempos, an odd one and every screen width. A fast line that
// crosses more than a column a step still sweeps column 0 at every wrap.
TEST(BoardRules, EveryPassOfTheLineLastsTheSongsBars)
{
    const struct {
        const char* what;
        float speed;  // columns per second: 16 / repeat x bpm / 60
    } tempos[] = {
        {"96 bpm, 8 beats", 3.2f},
        {"120 bpm, 8 beats", 4.0f},
        {"137 bpm, 6 beats", static_cast<float>(16.0 / 6.0 * 137.0 / 60.0)},
        {"fast: 2.5 columns a step", 125.0f},
    };
    const float savedSpeed = TimerSpeed;
    for (const auto& tempo : tempos) {
        for (int width : {1024, 800, 640, 512}) {
            SCOPED_TRACE(std::string(tempo.what) + " at " + std::to_string(width));
            TestGameScreen screen(SQUARE_POOL_SIZE, false);
            ApplyResolution(width, width * 3 / 4);
            TimerSpeed = tempo.speed;
            screen.m_timerX = 0.0f;
            const double passSteps = 16.0 / (static_cast<double>(tempo.speed) * 0.02);
            int wraps = 0;
            for (int step = 1; step <= 30000; ++step) {
                const float before = screen.m_timerX;
                // A mark in column 15 just before the wrap: only the wrap's
                // sweep of column 0 erases it when the line jumps past 15.
                BoardCell& mark = screen.Cell(15, 0);
                if (before >= 13.0f * CellWidth) {
                    mark.colour = COLOR_WHITE;
                    mark.value = 5.0f;
                    mark.marked = true;
                }
                screen.StepTimerLine(0.02f);
                if (screen.m_timerX >= before)
                    continue;
                EXPECT_FALSE(mark.marked) << "a wrap that did not sweep column 0";
                ++wraps;
                const int due = static_cast<int>(std::ceil(wraps * passSteps - 1e-9));
                ASSERT_GE(step, due - 1) << "wrap " << wraps << " came early";
                ASSERT_LE(step, due + 1) << "wrap " << wraps << " came late: the line falls behind the song";
            }
            EXPECT_NEAR(wraps, 30000 / passSteps, 1.5);
        }
    }
    ApplyResolution(1024, 768);
    TimerSpeed = savedSpeed;
}

TEST(BoardRules, ABlockSplitByTheLineIsErasedOnlyAfterItsRightHalfIsMarked)
{
    TestGameScreen screen;
    SetBoard(screen, Rows10({"..BB............", "..BB............"}));
    screen.TryMakeBlock(18, 19, 2, 3);
    screen.SweepColumn(2);
    EXPECT_EQ(BoardRows(screen)[8], "..*b............");
    screen.SweepColumn(3);
    EXPECT_EQ(screen.m_score, 0);
    screen.SweepColumn(4);
    EXPECT_EQ(screen.m_score, 20);
    // A block formed behind the line stays until the line comes back.
    SetBoard(screen, Rows10({"BB..............", "BB.............."}));
    screen.TryMakeBlock(16, 17, 0, 1);
    screen.SweepColumn(5);
    EXPECT_EQ(BoardRows(screen)[8], "bb..............");
}

TEST(BoardRules, HeldLeftKeyRepeatsAfterTheDelay)
{
    ClearInput();
    BindAction(ACTION_LEFT, {MoveRepeatDelay, VK_LEFT});
    static bool leftDown = false;
    SetKeyStateFunction([](int key) -> short { return key == VK_LEFT && leftDown ? static_cast<short>(0x8000) : 0; });
    TestGameScreen screen(SQUARE_POOL_SIZE, false);
    screen.m_pieceColumn = 12;
    std::vector<int> movedAt;
    leftDown = true;
    for (int step = 1; step <= 20; ++step) {
        const int before = screen.m_pieceColumn;
        UpdateInput(0.02f);
        screen.StepInputAndFall(0.02f);
        if (screen.m_pieceColumn != before)
            movedAt.push_back(step);
    }
    EXPECT_EQ(movedAt, (std::vector<int>{1, 10, 19}));
    leftDown = false;
    UpdateInput(0.02f);
    screen.StepInputAndFall(0.02f);
    EXPECT_TRUE(screen.m_leftReleased);
    SetKeyStateFunction(nullptr);
    ClearInput();
}

TEST(BoardRules, GodModeGivesOneColourPerPiece)
{
    TestGameScreen screen(SQUARE_POOL_SIZE, false);
    // Pieces made with god mode on or off, from the same seeds: on, every
    // piece has one colour; off, some pieces mix black and white.
    auto mixedPieces = [&screen](bool god) {
        GodMode = god;
        int mixed = 0;
        for (unsigned seed = 1; seed <= 20; ++seed) {
            srand(seed);
            Piece piece;
            screen.RandomizePiece(piece);
            bool oneColour = true;
            for (const Square& s : piece.squares)
                oneColour = oneColour && s.colour == piece.squares[0].colour;
            mixed += oneColour ? 0 : 1;
        }
        return mixed;
    };
    EXPECT_EQ(mixedPieces(true), 0);
    EXPECT_GT(mixedPieces(false), 10);  // 7 in 8 pieces mix, on average
    GodMode = false;
}
