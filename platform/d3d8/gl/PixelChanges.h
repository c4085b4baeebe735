// A kept copy of a picture, against which new pixels are compared: which
// tiles of the picture really changed. The frame comparison names the
// rectangles that a frame's draws can change; a fading layer changes the
// look of only some pixels under its whole rectangle, and scaling a picture
// is dear enough that the pixels themselves are worth comparing first.
// Plain arithmetic over pixel words: no GL here.
#pragma once
#include <cstdint>  // Required for: pixel words
#include <vector>   // Required for: the kept picture and its tiles

#include "platform/d3d8/gl/FrameDamage.h"

class CPixelChanges {
public:
    // Side of the square tiles that changes are noted in.
    static constexpr LONG TILE = 8;

    // A picture of this size with nothing kept yet: the next comparisons
    // take in its pixels (and note every tile they cover).
    void Reset(LONG width, LONG height);

    // Compares the pixels of rectangle r of the picture with the kept ones,
    // keeps the new ones and notes the tiles where any differs. `rows` holds
    // r's rows one after the other, r's width apart, the bottom row first
    // when bottomUp. A rectangle not wholly inside the picture is ignored.
    void Compare(const ScreenRect& r, const uint32_t* rows, bool bottomUp);

    // The noted tiles as rectangles (runs along each row of tiles, joined
    // with the same run of the rows below), clipped to the picture; the
    // notes are then forgotten.
    std::vector<ScreenRect> TakeChanged();

private:
    LONG m_width = 0, m_height = 0;
    LONG m_columns = 0, m_rows = 0;  // tiles
    std::vector<uint32_t> m_kept;
    std::vector<uint8_t> m_changed;  // per tile, rows of tiles top first
};
