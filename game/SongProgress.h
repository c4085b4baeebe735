// SongProgress: a level's song as a list of sample parts played one after
// another. Parts loop until the player earns an advance (or play once and
// move on by themselves); past the last part the level rises and the song
// starts again. A strip of part images scrolls one part per advance.
#pragma once
#include <vector>

#include "engine/CallbackTimer.h"
#include "engine/ResourceHandle.h"

class CImage;
struct SoundSample;

struct SongPart {
    SoundSample* sample = nullptr;  // a record of the screen's sample list
    int volume = -1;
    int loop = 0;    // 1 loops until an advance, 0 plays once
    int animup = 0;  // background layers revealed when the part begins
};

// Loop modes handed to the sound layer.
const int SONG_LOOP = 2;
const int SONG_ONCE = 1;

class SongProgress {
public:
    SongProgress() = default;
    ~SongProgress();
    SongProgress(const SongProgress&) = delete;
    SongProgress& operator=(const SongProgress&) = delete;

    // Starts part 0 unless started already or the song has no parts; `from`
    // seconds into its sound (see Step).
    void Start(const ResourceHandle& device, double from = 0.0);
    void PlayCurrentPart(const ResourceHandle& device, double from = 0.0);
    // Asks for the next part; a looping part ends after its current pass.
    void RequestAdvance();
    // The per-step check: moves on when an advance is due and the part has
    // ended. Returns the number of background layers to reveal.
    // The step that sees a part ended comes up to a step after its end; the
    // next part then starts as far into its own sound as that, so that the
    // song's beat goes on without a gap and the line keeps to it.
    int Step(const ResourceHandle& device);
    // Draws every strip image, wherever the scroll has put it; a level lays
    // its strip out so that parts scrolled past the first slot leave the
    // screen.
    void RenderStrip();
    void DeleteStripImages();

    std::vector<SongPart> parts;
    int index = -1;
    int level = 1;
    int partWidth = 0;
    float stripScale = 1.0f;
    float scroll = 0.0f;
    bool advanceRequested = false;
    bool started = false;
    std::vector<CImage*> stripImages;
    CCallbackTimer scrollTimer;
    // The playing part as the last step saw it: the clock's time then and
    // the seconds its pass had left (-1: not seen playing).
    double partSeenAt = 0.0;
    double partLeftWhenSeen = -1.0;

private:
    void NotePart();
    // Seconds since the current part ended, by the last step's view of it;
    // 0 when it is not known.
    double SinceEnd() const;
};

// The scroll timer's callback (user pointer: the SongProgress).
void ScrollSongStrip(float interval, float elapsed, void* user);
