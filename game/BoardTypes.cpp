/*
 * Places board sprites and works out which sprite stack lends a cell its image. RefreshSprite
 * takes that image and ReleaseSprite gives it back. Release before changing a cell's colour,
 * corner or mark, because the stack is worked out again from the cell's current state.
 */
#include "game/BoardTypes.h"

#include "game/GameScreen.h"
#include "game/StartUp.h"
#include "gui/Image.h"

int CellScreenX(int column)
{
    return column * CellWidth + BoardOrigin.x;
}

int CellScreenY(int row)
{
    // Rows count up from the bottom, so y falls as the row rises: row 1 sits at BoardOrigin.y and
    // row 3 two cell heights above it.
    return BoardOrigin.y - (row - 1) * CellHeight;
}

void Piece::PlaceImages(int x, int y)
{
    const int offsets[4][2] = {{0, 0}, {CellWidth, 0}, {0, CellHeight}, {CellWidth, CellHeight}};
    for (int i = 0; i < 4; ++i)
        if (squares[i].image != nullptr)
            squares[i].image->SetPosition(x + offsets[i][0], y + offsets[i][1]);
}

void BoardCell::Clear()
{
    colour = COLOR_EMPTY;
    value = 0.0f;
    image = nullptr;
    marked = false;
    corner = -1;
}

int BoardCell::SpriteStackIndex() const
{
    if (colour != COLOR_WHITE && colour != COLOR_BLACK)
        return -1;
    const int base = colour == COLOR_WHITE ? 0 : 1;
    if (corner == -1)
        return base;
    if (marked)
        return 2 + base;
    // Stacks 0 and 1 are plain white and black, 2 and 3 marked block cells, 4-7 white corners and
    // 8-11 black corners; an unmarked black cell at corner 2 uses stack 10.
    return (colour == COLOR_WHITE ? 4 : 8) + corner;
}

void BoardCell::ReleaseSprite()
{
    const int stack = SpriteStackIndex();
    if (stack < 0)
        return;
    if (SpriteStacks[stack] != nullptr && image != nullptr)
        SpriteStacks[stack]->Return(image);
    image = nullptr;
}

void BoardCell::RefreshSprite()
{
    const int stack = SpriteStackIndex();
    if (stack < 0)
        return;
    image = SpriteStacks[stack] != nullptr ? SpriteStacks[stack]->Take(ScreenX(), ScreenY()) : nullptr;
}

int BoardCell::ScreenX() const
{
    return CellScreenX(column);
}

int BoardCell::ScreenY() const
{
    return CellScreenY(row);
}
