#include "Play.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace e2e {

namespace {

// Fatal where CI runs, so that a fixture's case does not run on.
void FailOrSkip(const std::string& said)
{
    if (std::getenv("CI") != nullptr)
        FAIL() << said;
    GTEST_SKIP() << said;
}

}  // namespace

bool HaveTools(const std::string& missing)
{
    const size_t first = missing.find_first_not_of(' ');
    if (first == std::string::npos)
        return true;
    const std::string said = "missing: " + missing.substr(first, missing.find_last_not_of(' ') + 1 - first) +
                             " (build.sh installs them)";
    FailOrSkip(said);
    return false;
}

bool BoardDrawn(const Image& image, const View& view)
{
    const Board board = BoardFor(view.width);
    return PreviewSquares(image, view, board) >= 14 && TimerLineShown(image, view, board);
}

const std::vector<std::string> MENU_BUTTONS = {"Ninja", "Robot", "Scores", "Help", "About", "Exit"};

bool MenuDrawn(const Image& image, const View& view)
{
    return TitlesShown(image, view, MainMenu(), 0, 0) && LabelsShown(image, view, MainMenu(), MENU_BUTTONS, 0, 0);
}

bool PieceAtOrigin(const Image& image, const View& view, const Board& board)
{
    for (int col : {7, 8})
        for (int row : {0, 1})
            if (Classify(image, view, CellRect(board, col, row)) == LOOKS_EMPTY)
                return false;
    return true;
}

void Park(Case& c, const View& view)
{
    const Rect p = Picture(view);
    c.MouseTo(p.x + p.w - 2, p.y + p.h - 2);
}

void ClickButton(Case& c, const View& view, const FormLook& form, const std::string& name, int originX, int originY)
{
    int x = 0;
    int y = 0;
    ButtonCentre(view, form, name, originX, originY, x, y);
    c.Click(x, y);
    Sleep(0.2);
    Park(c, view);
}

bool Await(Case& c, const std::string& name, double seconds, const std::function<bool(const Image&)>& ok, Image* shot)
{
    bool met = false;
    const Image image = c.WaitFor(name, seconds, ok, &met);
    if (shot != nullptr)
        *shot = image;
    return met;
}

void QuitGame(Case& c, const View& view, const std::string& tag)
{
    c.Key("Escape");
    ASSERT_TRUE(Await(c, tag + "-paused", 10.0, [&](const Image& i) {
        return TitlesShown(i, view, PausedForm(), 0, 0);
    })) << "Escape showed no pause form";
    ClickButton(c, view, PausedForm(), "Quit");
    ASSERT_TRUE(Await(c, tag + "-confirm", 10.0, [&](const Image& i) {
        return TitlesShown(i, view, ConfirmForm(), 0, 0);
    })) << "Quit asked nothing";
    ClickButton(c, view, ConfirmForm(), "Yes");
}

bool PlayToGameOver(Case& c, const View& view, Image* shot)
{
    bool over = false;
    for (double end = Now() + 150.0 * PATIENCE; Now() < end && !over;) {
        // A landing holds the key back until it is let go: one press per piece.
        c.KeyDown("Down");
        Sleep(0.6 * PATIENCE);
        c.KeyUp("Down");
        Sleep(0.05);
        *shot = c.Shot();
        over = TitlesShown(*shot, view, GameOverForm(), GAME_OVER_X, GAME_OVER_Y);
    }
    if (!shot->Empty())
        WritePng(c.Dir() + "/game-over.png", *shot);
    return over;
}

void ExpectExit(Case& c, int code, double seconds)
{
    const int status = c.WaitForExit(seconds * PATIENCE);
    const std::string output = c.GameOutput();
    // Under the sanitizers the leak checker's own tracer thread now and
    // then crashes at exit (a fault of the sanitizer runtime, seen about
    // once in a few hundred game runs on a busy machine). It then ends
    // the process with its own code before any leak is looked for, so
    // the game's code is unknown: the case says so and is skipped.
    if (status != code && output.find("Tracer caught signal") != std::string::npos &&
        output.find("LeakSanitizer has encountered a fatal error") != std::string::npos) {
        GTEST_SKIP() << "the leak checker crashed at the game's exit; its exit code is unknown";
    }
    EXPECT_EQ(status, code);
    EXPECT_EQ(output.find("ERROR: AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR: LeakSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error:"), std::string::npos) << output;
}

size_t Occurrences(const std::string& log, const std::string& text)
{
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

bool WaitForLogLine(Case& c, const std::string& text, double seconds)
{
    const double end = Now() + seconds * PATIENCE;
    while (c.LogText().find(text) == std::string::npos) {
        if (Now() > end)
            return false;
        Sleep(0.05);
    }
    return true;
}

}  // namespace e2e
