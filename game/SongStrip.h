// CSongStrip: the strip of part images beside the board, one image per part
// of the song, `partWidth` pixels apart at the 1024-wide layout. Each new part
// scrolls the strip one part to the left in a quarter of a second; when the
// song starts again from its first part the strip slides back. The parts
// that have played go on being drawn wherever the scroll has put them.
#pragma once
#include <vector>

#include "engine/CallbackTimer.h"

class CImage;

class CSongStrip {
public:
    CSongStrip() = default;
    ~CSongStrip();  // the timer's own destructor unlists it; the images are the screen's
    CSongStrip(const CSongStrip&) = delete;
    CSongStrip& operator=(const CSongStrip&) = delete;

    // The images, in part order; the strip draws them and DeleteImages
    // deletes them.
    void AddImage(CImage* image) { m_images.push_back(image); }
    const std::vector<CImage*>& Images() const { return m_images; }
    void DeleteImages();
    // Deletes the images of the parts not kept (`keep` by part, missing
    // entries kept) and moves each later one left by a part width for every
    // one gone before it, keyframes along, as the load lays out the parts.
    void KeepImages(const std::vector<bool>& keep);
    void Render();

    void SetPartWidth(int width) { m_partWidth = width; }
    int PartWidth() const { return m_partWidth; }
    // The layout's scale (the load sets ResolutionScale).
    void SetScale(float scale) { m_scale = scale; }
    float Scale() const { return m_scale; }
    // Whole pixels the strip has moved in the scroll under way.
    float Scroll() const { return m_scroll; }
    bool Scrolling() const { return m_scrolling; }

    // One part to the left, over the next quarter of a second; a scroll
    // under way starts again from where the strip stands.
    void StartScroll();
    // Back to the right by `parts` (rounded) part widths.
    void SlideBack(int parts);

private:
    friend void ScrollSongStrip(float interval, float elapsed, void* user);
    // One part width in whole pixels at the layout's scale.
    int RoundedPartWidth() const;

    std::vector<CImage*> m_images;
    int m_partWidth = 0;
    float m_scale = 1.0f;
    float m_scroll = 0.0f;
    bool m_scrolling = false;
    CCallbackTimer m_timer;
};

// The scroll timer's callback (user pointer: the CSongStrip).
void ScrollSongStrip(float interval, float elapsed, void* user);
