/*
 * Turns a song's tempo into the line's float speed, replays the game's float stepping with its
 * wrap to list the column boundaries crossed after each step, and finds the step on which a given
 * boundary count is first reached.
 */
#include "bench/tempo/LineModel.h"

#include <algorithm>
#include <cmath>

#include "app/MainLoop.h"

namespace tempo {

LineModel LineModelFor(double bpm, double repeat)
{
    LineModel model;
    if (repeat > 0.0)
        model.speed = static_cast<float>(16.0 / repeat * bpm / 60.0);
    return model;
}

void CountColumns(int& last, int column, int& crossed)
{
    // A wrap is counted as the distance round the board: going from column 14 to column 1 adds 1 +
    // 16 - 14 = 3.
    if (column != last)
        crossed += column > last ? column - last : column + LINE_COLUMNS - last;
    last = column;
}

std::vector<int> ColumnsAfterSteps(const LineModel& model, int moves)
{
    std::vector<int> columns(1, 0);
    if (model.cellWidth <= 0)
        return columns;
    // The game's own arithmetic, operation for operation.
    const float cell = static_cast<float>(model.cellWidth);
    const float width = static_cast<float>(LINE_COLUMNS * model.cellWidth);
    float x = 0.0f;
    int last = 0, crossed = 0;
    for (int n = 0; n < moves; ++n) {
        x += cell * MODULE_STEP * model.speed;
        // This also catches NaN, for which the comparison is false.
        if (!(x >= 0.0f))
            x = 0.0f;
        else if (x >= width)
            x = std::fmod(x, width);
        CountColumns(last, static_cast<int>(x / cell), crossed);
        columns.push_back(crossed);
    }
    return columns;
}

int StepEntering(const std::vector<int>& columns, int boundary)
{
    // The counts never fall, so lower_bound finds the first entry reaching the boundary, and its
    // index is the step number because entry 0 comes before the first step.
    const auto at = std::lower_bound(columns.begin(), columns.end(), boundary);
    return at == columns.end() ? -1 : static_cast<int>(at - columns.begin());
}

}  // namespace tempo
