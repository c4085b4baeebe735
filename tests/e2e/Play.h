// A game played as a player plays it, in the steps the cases share: a
// picture waited for, a button clicked, the pause form's way out, the
// pieces dropped to game over, and the program's end judged by its exit
// code, its output and its log. Each step reports through the test's
// assertions; one that failed fatally has returned, and the caller asks
// HasFatalFailure.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Forms.h"
#include "Looks.h"
#include "Session.h"

namespace e2e {

// The tools a case needs (space separated, as MissingTools gives them) are
// all there: true. Otherwise the case is skipped, or fails where CI runs it
// (build.sh installs them), and false: the caller returns.
bool HaveTools(const std::string& missing);

// Where the game shows its game-over form.
const int GAME_OVER_X = 256;
const int GAME_OVER_Y = 300;

// A game is on the screen: the previews hold their squares and the timer
// line crosses the board.
bool BoardDrawn(const Image& image, const View& view);
// The main menu's buttons, and the menu on the screen with every one.
extern const std::vector<std::string> MENU_BUTTONS;
bool MenuDrawn(const Image& image, const View& view);
// A piece where the first one dropped lands at the board's origin: in
// columns 7 and 8 of rows 0 and 1.
bool PieceAtOrigin(const Image& image, const View& view, const Board& board);

// Keeps the pointer inside the picture (the keyboard follows it) and off
// every button.
void Park(Case& c, const View& view);
// Clicks the button of the form at origin, then parks the pointer.
void ClickButton(Case& c, const View& view, const FormLook& form, const std::string& name, int originX = 0,
                 int originY = 0);
// Screenshots until ok holds or the time (times PATIENCE) runs out; the last
// is kept as name.png and given in *shot.
bool Await(Case& c, const std::string& name, double seconds, const std::function<bool(const Image&)>& ok,
           Image* shot = nullptr);
// Escape, Quit, Yes: the game screen closes.
void QuitGame(Case& c, const View& view, const std::string& tag);
// The Down key drops every piece until the stack reaches the top and the
// game-over form shows (kept as game-over.png).
bool PlayToGameOver(Case& c, const View& view, Image* shot);
// The game ended by itself with this code within the time (times
// PATIENCE), and without a sanitizer report.
void ExpectExit(Case& c, int code, double seconds);

// How often the log holds the text.
size_t Occurrences(const std::string& log, const std::string& text);
// Waits until the log holds the text (true), or the time (times PATIENCE)
// is up.
bool WaitForLogLine(Case& c, const std::string& text, double seconds);

}  // namespace e2e
