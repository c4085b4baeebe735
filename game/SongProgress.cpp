#include "game/SongProgress.h"

#include "engine/SoundDevice.h"
#include "engine/SystemTimer.h"
#include "engine/XmlAttributes.h"
#include "gui/Image.h"

namespace {

// A part seen ended later than this after the last step saw it playing was
// held up by more than a late step (the game or the window was paused): its
// successor starts from its beginning.
const double LATEST_END_SEEN = 0.25;

}  // namespace

SongProgress::~SongProgress() = default;  // the timer's own destructor unlists it

void SongProgress::Start(const ResourceHandle& device, double from)
{
    if (started || parts.empty())
        return;
    index = 0;
    PlayCurrentPart(device, from);
    started = true;
}

void SongProgress::RenderStrip()
{
    for (CImage* image : stripImages)
        if (image != nullptr)
            image->Render();
}

void SongProgress::PlayCurrentPart(const ResourceHandle& device, double from)
{
    if (index < 0 || index >= static_cast<int>(parts.size()))
        return;
    SongPart& part = parts[static_cast<size_t>(index)];
    int mode = SONG_LOOP;
    if (part.loop == 0) {
        mode = SONG_ONCE;
        advanceRequested = true;
    }
    partLeftWhenSeen = -1.0;
    if (part.sample != nullptr)
        PlaySample(device, *part.sample, mode, part.volume, from);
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

void SongProgress::NotePart()
{
    const SongPart* current = index >= 0 && index < static_cast<int>(parts.size()) ? &parts[static_cast<size_t>(index)] : nullptr;
    partLeftWhenSeen = current != nullptr && current->sample != nullptr ? GetSampleSecondsLeft(*current->sample) : -1.0;
    partSeenAt = GetSystemTimer().GetTime();
}

double SongProgress::SinceEnd() const
{
    if (partLeftWhenSeen < 0.0)
        return 0.0;
    const double since = GetSystemTimer().GetTime() - (partSeenAt + partLeftWhenSeen);
    return since > 0.0 && since < LATEST_END_SEEN ? since : 0.0;
}

int SongProgress::Step(const ResourceHandle& device)
{
    const SongPart* current = index >= 0 && index < static_cast<int>(parts.size()) ? &parts[static_cast<size_t>(index)] : nullptr;
    if (!advanceRequested || !started || (current != nullptr && GetSampleChannelOf(current->sample) != -1)) {
        NotePart();
        return 0;
    }
    const double from = SinceEnd();

    ++index;
    advanceRequested = false;
    scroll = 0.0f;
    scrollTimer.Start(0.02f, ScrollSongStrip, this);
    if (index < static_cast<int>(parts.size())) {
        PlayCurrentPart(device, from);
        return parts[static_cast<size_t>(index)].animup;
    }
    ++level;
    started = false;
    Start(device, from);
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
