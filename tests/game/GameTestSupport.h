// Helpers for the board-rule tests: a game screen with small sprite pools
// filled from inline XML, and boards written as ASCII rows.
#pragma once
#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Input.h"
#include "game/GameScreen.h"
#include "game/StartUp.h"
#include "tests/support/WavFile.h"

// Rows from the top (row 9, or row 11 when 12 rows are given) down to row 0:
// '.' empty, 'B' black, 'W' white, 'R' reserved; 'b'/'w' a block square.
inline void SetBoard(CGameScreen& screen, const std::vector<std::string>& rows)
{
    const int top = static_cast<int>(rows.size()) - 1;
    for (int i = 0; i <= top; ++i) {
        const int row = top - i;
        for (int c = 0; c < BOARD_COLUMNS && c < static_cast<int>(rows[i].size()); ++c) {
            BoardCell& cell = screen.Cell(c, row);
            cell.Clear();
            switch (rows[i][static_cast<size_t>(c)]) {
            case 'B': cell.colour = COLOR_BLACK; cell.value = 5.0f; break;
            case 'W': cell.colour = COLOR_WHITE; cell.value = 5.0f; break;
            case 'R': cell.colour = COLOR_RESERVED; break;
            default: break;
            }
            if (cell.colour == COLOR_BLACK || cell.colour == COLOR_WHITE)
                cell.RefreshSprite();
        }
    }
}

// The board as rows 9..0 (or 11..0): colours, block corners as lower case,
// marks as '*'.
inline std::vector<std::string> BoardRows(const CGameScreen& screen, int rows = BOARD_VISIBLE_ROWS)
{
    std::vector<std::string> out;
    for (int r = rows - 1; r >= 0; --r) {
        std::string line;
        for (int c = 0; c < BOARD_COLUMNS; ++c) {
            const BoardCell& cell = screen.Cell(c, r);
            char ch = '.';
            if (cell.colour == COLOR_BLACK)
                ch = cell.corner == -1 ? 'B' : 'b';
            else if (cell.colour == COLOR_WHITE)
                ch = cell.corner == -1 ? 'W' : 'w';
            else if (cell.colour == COLOR_RESERVED)
                ch = 'R';
            if (cell.marked)
                ch = '*';
            line += ch;
        }
        out.push_back(line);
    }
    return out;
}

// A game screen ready to play without a level file: its twelve sprite pools
// hold sprites made from a plain image element, and the board starts as a
// level's load starts it.
class TestGameScreen : public CGameScreen {
public:
    explicit TestGameScreen(int poolSize = SQUARE_POOL_SIZE, bool withSprites = true)
    {
        ApplyResolution(1024, 768);
        FallSpeed = 100.0f;  // as a level's load sets it first
        if (withSprites) {
            TiXmlElement image("Image");
            image.SetAttribute("type", "S");
            image.SetAttribute("width", 40);
            image.SetAttribute("height", 40);
            m_blackSquares.Fill("BlackSquares", poolSize, &image);
            m_whiteSquares.Fill("WhiteSquares", poolSize, &image);
            m_frozenBlack.Fill("FrozenBlack", poolSize, &image);
            m_frozenWhite.Fill("FrozenWhite", poolSize, &image);
            for (int i = 0; i < 4; ++i) {
                m_blackCorners[i].Fill("BlackCorner" + std::to_string(i), CORNER_POOL_SIZE, &image);
                m_whiteCorners[i].Fill("WhiteCorner" + std::to_string(i), CORNER_POOL_SIZE, &image);
            }
        }
        // The load's own last steps.
        DealPreviews();
        StartBoard();
    }
};

inline void ClearInput()
{
    for (InputAction& action : InputActions) {
        action.value = 0.0f;
        action.countdown = 0.0f;
        action.latch = false;
    }
}

// A mono 16-bit 44.1 kHz WAV file of the given length (a square wave).
inline bool WriteWav(const std::string& path, int frames)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = (i % 100) < 50 ? 8000 : -8000;
    return testsupport::WriteWavFile(path, 44100, 1, samples);
}
