/*
 * Keeps the song strip's part images and moves them. KeepImages deletes the dropped parts and
 * closes their gaps. StartScroll arms a 0.02-second timer whose callback, ScrollSongStrip, moves
 * every image left in whole pixels until a quarter of a second has passed. SlideBack moves the
 * images right again by whole part widths. Both directions use RoundedPartWidth, so a scroll
 * forwards and a slide back cancel exactly.
 */
#include "game/SongStrip.h"

#include "engine/XmlAttributes.h"
#include "gui/Image.h"

CSongStrip::~CSongStrip() = default;

void CSongStrip::DeleteImages()
{
    for (CImage* image : m_images)
        delete image;
    m_images.clear();
}

void CSongStrip::KeepImages(const std::vector<bool>& keep)
{
    // The width is computed once. Each kept image moves left by that width times the number
    // deleted before it: keep {true, false, true} at width 78 deletes image 1 and moves image 2 by
    // -78. Null entries are kept in the list without being moved.
    const int width = RoundedPartWidth();
    std::vector<CImage*> kept;
    int gone = 0;
    for (size_t i = 0; i < m_images.size(); ++i) {
        CImage* image = m_images[i];
        if (i < keep.size() && !keep[i]) {
            delete image;
            ++gone;
            continue;
        }
        if (image != nullptr && gone > 0)
            image->MoveBy(SaturateToInt(-static_cast<double>(gone) * width), 0, true);
        kept.push_back(image);
    }
    m_images = std::move(kept);
}

int CSongStrip::RoundedPartWidth() const
{
    return SaturateToInt(static_cast<float>(m_partWidth) * m_scale + 0.5f);
}

void CSongStrip::Render()
{
    for (CImage* image : m_images)
        if (image != nullptr)
            image->Render();
}

void CSongStrip::StartScroll()
{
    // Zeroing the count makes a new scroll measure from where the strip stands, so a scroll cut
    // short by another still ends one full part further on.
    m_scroll = 0.0f;
    m_scrolling = true;
    m_timer.Start(0.02f, ScrollSongStrip, this);
}

void CSongStrip::SlideBack(int parts)
{
    // Back by as many rounded part widths as the strip scrolled forwards.
    const int back = SaturateToInt(static_cast<double>(parts) * RoundedPartWidth());
    for (CImage* image : m_images)
        if (image != nullptr)
            image->MoveBy(back, 0);
}

void ScrollSongStrip(float /*interval*/, float elapsed, void* user)
{
    CSongStrip* strip = static_cast<CSongStrip*>(user);
    if (strip == nullptr)
        return;
    const float w = static_cast<float>(strip->m_partWidth) * strip->m_scale;
    // The code reads elapsed as time since StartScroll. The target offset -w * elapsed * 4 reaches
    // one part width at 0.25 seconds, and each call moves only the difference from what m_scroll
    // has already moved.
    const bool last = elapsed >= 0.25f;
    int d = 0;
    if (last) {
        // The last call lands on exactly one (rounded) part width, so the
        // strip never drifts from one level to the next.
        d = SaturateToInt(-static_cast<double>(strip->RoundedPartWidth()) - SaturateToInt(strip->m_scroll));
    } else {
        d = SaturateToInt(-w * elapsed * 4.0f - strip->m_scroll + 0.5f);
    }
    if (d != 0) {
        strip->m_scroll += static_cast<float>(d);
        for (CImage* image : strip->m_images)
            if (image != nullptr)
                image->MoveBy(d, 0);
    }
    if (last) {
        // Resetting here and stopping the timer leaves the strip ready for the next StartScroll.
        strip->m_scroll = 0.0f;
        strip->m_scrolling = false;
        strip->m_timer.Stop();
    }
}
