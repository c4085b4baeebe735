#include "game/SongProgress.h"

#include "engine/SoundDevice.h"
#include "engine/XmlAttributes.h"
#include "gui/Image.h"

SongProgress::~SongProgress() = default;  // the timer's own destructor unlists it

void SongProgress::Start(const ResourceHandle& device)
{
    if (started || parts.empty())
        return;
    index = 0;
    PlayCurrentPart(device);
    started = true;
}

void SongProgress::RenderStrip()
{
    for (CImage* image : stripImages)
        if (image != nullptr)
            image->Render();
}

void SongProgress::PlayCurrentPart(const ResourceHandle& device)
{
    if (index < 0 || index >= static_cast<int>(parts.size()))
        return;
    SongPart& part = parts[static_cast<size_t>(index)];
    int mode = SONG_LOOP;
    if (part.loop == 0) {
        mode = SONG_ONCE;
        advanceRequested = true;
    }
    if (part.sample != nullptr)
        PlaySample(device, *part.sample, mode, part.volume);
}

void SongProgress::RequestAdvance()
{
    if (!started)
        return;
    advanceRequested = true;
    if (index >= 0 && index < static_cast<int>(parts.size())) {
        SongPart& part = parts[static_cast<size_t>(index)];
        if (part.loop != 0 && part.sample != nullptr)
            SetSampleLoopMode(*part.sample, SONG_ONCE);
    }
}

int SongProgress::Step(const ResourceHandle& device)
{
    if (!advanceRequested || !started)
        return 0;
    const SongPart* current = index >= 0 && index < static_cast<int>(parts.size()) ? &parts[static_cast<size_t>(index)] : nullptr;
    if (current != nullptr && GetSampleChannelOf(current->sample) != -1)
        return 0;

    ++index;
    advanceRequested = false;
    scroll = 0.0f;
    scrollTimer.Start(0.02f, ScrollSongStrip, this);
    if (index < static_cast<int>(parts.size())) {
        PlayCurrentPart(device);
        return parts[static_cast<size_t>(index)].animup;
    }
    ++level;
    started = false;
    Start(device);
    // Back by as many rounded part widths as the strip scrolled forwards.
    const int width = SaturateToInt(static_cast<float>(partWidth) * stripScale + 0.5f);
    const int back = SaturateToInt(static_cast<double>(parts.size()) * width);
    for (CImage* image : stripImages)
        if (image != nullptr)
            image->MoveBy(back, 0);
    return 0;
}

void SongProgress::DeleteStripImages()
{
    for (CImage* image : stripImages)
        delete image;
    stripImages.clear();
}

void ScrollSongStrip(float /*interval*/, float elapsed, void* user)
{
    SongProgress* song = static_cast<SongProgress*>(user);
    if (song == nullptr)
        return;
    const float w = static_cast<float>(song->partWidth) * song->stripScale;
    const bool last = elapsed >= 0.25f;
    int d = 0;
    if (last) {
        // The last call lands on exactly one (rounded) part width, so the
        // strip never drifts from one level to the next.
        d = SaturateToInt(-static_cast<double>(SaturateToInt(w + 0.5f)) - SaturateToInt(song->scroll));
    } else {
        d = SaturateToInt(-w * elapsed * 4.0f - song->scroll + 0.5f);
    }
    if (d != 0) {
        song->scroll += static_cast<float>(d);
        for (CImage* image : song->stripImages)
            if (image != nullptr)
                image->MoveBy(d, 0);
    }
    if (last) {
        song->scroll = 0.0f;
        song->scrollTimer.Stop();
    }
}
