// Comparing new pixels with a kept picture, tile by tile.
#include "platform/d3d8/gl/PixelChanges.h"

#include <algorithm>  // Required for: std::min, std::fill
#include <cstring>    // Required for: memcpy

// Negative sizes count as 0, and the tile counts round up: a 100-pixel width gives 13 columns, the
// last one 4 pixels wide. The kept pixels start as zeros and every tile starts noted, so the first
// comparisons report everything.
void CPixelChanges::Reset(LONG width, LONG height)
{
    m_width = std::max<LONG>(0, width);
    m_height = std::max<LONG>(0, height);
    m_columns = (m_width + TILE - 1) / TILE;
    m_rows = (m_height + TILE - 1) / TILE;
    m_kept.assign((size_t)m_width * m_height, 0);
    m_changed.assign((size_t)m_columns * m_rows, 1);
}

void CPixelChanges::Compare(const ScreenRect& r, const uint32_t* rows, bool bottomUp)
{
    // Only rectangles wholly inside the picture are compared, and empty ones do nothing.
    if (r.Empty() || !SameRect(Intersect(r, ScreenRect{0, 0, m_width, m_height}), r))
        return;
    const LONG w = r.x2 - r.x1, h = r.y2 - r.y1;
    for (LONG y = 0; y < h; y++) {
        // With bottomUp, row y of r is read from source row h - 1 - y.
        const uint32_t* from = rows + (size_t)(bottomUp ? h - 1 - y : y) * w;
        uint32_t* kept = &m_kept[(size_t)(r.y1 + y) * m_width + r.x1];
        uint8_t* tiles = &m_changed[(size_t)((r.y1 + y) / TILE) * m_columns];
        // The row's span in each tile at a time, skipping tiles already
        // noted; a plain loop over the words, which the compiler widens.
        for (LONG x = 0; x < w;) {
            const LONG column = (r.x1 + x) / TILE;
            // The span ends at the tile's right edge or at r's, whichever is nearer: with r.x1 = 5
            // and x = 0, the column is 0 and the span is 3.
            const LONG span = std::min(w - x, (column + 1) * TILE - (r.x1 + x));
            // A tile already noted is not compared again, but its pixels are still copied into the
            // kept picture below.
            if (!tiles[column]) {
                uint32_t differ = 0;
                for (LONG k = 0; k < span; k++)
                    differ |= kept[x + k] ^ from[x + k];
                tiles[column] = differ != 0;
            }
            x += span;
        }
        // The whole row is kept after comparing, so the next Compare measures against these
        // pixels.
        memcpy(kept, from, (size_t)w * 4);
    }
}

// Each run of noted tiles in a row extends a rectangle from the row above only if that rectangle's
// x range matches exactly and it ends where this row starts; otherwise the run opens a new
// rectangle.
std::vector<ScreenRect> CPixelChanges::TakeChanged()
{
    std::vector<ScreenRect> out;
    // The runs of the tile row above that are still open for joining.
    std::vector<size_t> open, next;
    for (LONG row = 0; row < m_rows; row++) {
        next.clear();
        const uint8_t* tiles = &m_changed[(size_t)row * m_columns];
        // The last row and column of tiles are clipped to the picture's size.
        const LONG y1 = row * TILE, y2 = std::min(m_height, y1 + TILE);
        for (LONG column = 0; column < m_columns;) {
            if (!tiles[column]) {
                column++;
                continue;
            }
            LONG end = column;
            while (end < m_columns && tiles[end])
                end++;
            const LONG x1 = column * TILE, x2 = std::min(m_width, end * TILE);
            bool joined = false;
            for (size_t index : open) {
                ScreenRect& above = out[index];
                if (above.x1 == x1 && above.x2 == x2 && above.y2 == y1) {
                    above.y2 = y2;
                    next.push_back(index);
                    joined = true;
                    break;
                }
            }
            if (!joined) {
                next.push_back(out.size());
                out.push_back({x1, y1, x2, y2});
            }
            column = end;
        }
        open.swap(next);
    }
    // Every note is cleared, so the next call reports only tiles noted after this one.
    std::fill(m_changed.begin(), m_changed.end(), 0);
    return out;
}
