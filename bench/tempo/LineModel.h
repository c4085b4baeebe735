// The timer line as the game moves it, for the tempo benchmark: each step
// adds CellWidth x step x TimerSpeed to its place in float arithmetic, and a
// place at or past the board's width wraps with the remainder kept
// (CGameScreen::StepTimerLine). In float the place after n steps is not n
// times the exact step: 125 steps of 2.56 px come to just under 320, so the
// line enters a column one step later than exact arithmetic says (Ninja's
// columns 0 and 8), or, the other way, on the step exact arithmetic with
// the float step length puts just after it (Robot's even columns). The
// step lateness of an erase is taken from this model.
#pragma once
#include <vector>

namespace tempo {

const int LINE_COLUMNS = 16;

struct LineModel {
    int cellWidth = 40;   // pixels, at the benchmark's 1024-wide screen
    float speed = 0.0f;   // TimerSpeed: columns a second, as the game keeps it
};

// The speed the level load gives the line for a song's tempo (16 columns
// for `repeat` beats), as the float the game keeps it in.
LineModel LineModelFor(double bpm, double repeat);

// Counts the column boundaries the line has crossed, the wrap as one, as it
// goes from column `last` to `column`; `last` becomes `column`.
void CountColumns(int& last, int column, int& crossed);

// The boundaries crossed after each of the first `moves` steps (entry 0:
// before the first step).
std::vector<int> ColumnsAfterSteps(const LineModel& model, int moves);

// The first step (counted from 1) after which the line has crossed
// `boundary` boundaries, from the list ColumnsAfterSteps gave; -1 when the
// list does not reach it.
int StepEntering(const std::vector<int>& columns, int boundary);

}  // namespace tempo
