// The records of the game board: squares, pieces, cells, dropping squares
// and sound slots. Rows count from the bottom; rows 0-9 are the playing
// area, rows 10 and 11 the overflow rows where new pieces start.
#pragma once

class CImage;

const int BOARD_COLUMNS = 16;
const int BOARD_ROWS = 12;
const int BOARD_VISIBLE_ROWS = 10;
const int BOARD_CELLS = BOARD_COLUMNS * BOARD_ROWS;

const int COLOR_EMPTY = -1;
const int COLOR_BLACK = 0;
const int COLOR_WHITE = 1;
// The target of a square that is still dropping: occupied, without a sprite.
const int COLOR_RESERVED = 2;

struct Square {
    int colour = COLOR_EMPTY;
    float value = 0.0f;
    CImage* image = nullptr;  // borrowed from a sprite stack
};

// Squares in the order top-left, top-right, bottom-left, bottom-right.
struct Piece {
    Square squares[4];
    // Moves the four sprites to (x, y) and one cell right and/or down.
    void PlaceImages(int x, int y);
};
const int PIECE_TOP_LEFT = 0;
const int PIECE_TOP_RIGHT = 1;
const int PIECE_BOTTOM_LEFT = 2;
const int PIECE_BOTTOM_RIGHT = 3;

struct BoardCell {
    int colour = COLOR_EMPTY;
    float value = 0.0f;
    CImage* image = nullptr;
    bool marked = false;  // passed by the timer line; erased at the next removal
    int corner = -1;      // -1 plain, 0-3 its corner in a 2 x 2 block
    int index = 0;
    int row = 0;
    int column = 0;

    // Empties the cell; keeps its place.
    void Clear();
    // Which of the twelve sprite stacks shows this cell; -1 for none.
    int SpriteStackIndex() const;
    // Gives the image back to its stack and forgets it.
    void ReleaseSprite();
    // Takes a sprite of the cell's state at the cell's screen position.
    void RefreshSprite();
    int ScreenX() const;
    int ScreenY() const;
};

struct FallingSquare {
    Square square;
    float y = 0.0f;
    float targetY = 0.0f;
    int x = 0;
    int targetColumn = 0;
    int targetRow = 0;
};

struct GameSound {
    int sampleIndex = -1;
    int volume = -1;
};

const int SOUND_ROTATE = 0;
const int SOUND_MOVE = 1;
const int SOUND_DROP = 2;
const int SOUND_REMOVE10 = 3;
const int SOUND_REMOVE16 = 4;
const int SOUND_REMOVE20 = 5;
const int SOUND_REMOVE24 = 6;
const int SOUND_REMOVE0 = 7;
const int GAME_SOUND_SLOTS = 8;

// Screen position of a cell's sprite (its top-left corner).
int CellScreenX(int column);
int CellScreenY(int row);
