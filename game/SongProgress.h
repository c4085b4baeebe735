// SongProgress: a level's song as a list of sample parts played one after
// another. Parts loop until the player earns an advance (or play once and
// move on by themselves); past the last part the level rises and the song
// starts again. The song strip (CSongStrip) shows the parts and scrolls one
// part per advance.
//
// The music has no gap between parts: once an advance is due (requested, or
// at the start of a part that plays once), the part that follows is set at
// once to sound from the sample after the playing part's last, on the sound
// library's clock. The step that sees the playing part ended then
// moves the song on (the strip's scroll, the level's rise, the layers it
// reveals) and takes that part's channel as its own.
#pragma once
#include <vector>

#include "engine/ResourceHandle.h"
#include "game/SongStrip.h"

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
    SongProgress(const SongProgress&) = delete;
    SongProgress& operator=(const SongProgress&) = delete;

    // The level load gives the song its parts, in file order.
    void SetParts(std::vector<SongPart> parts) { m_parts = std::move(parts); }
    const std::vector<SongPart>& Parts() const { return m_parts; }
    // Before the start: leaves out the parts whose record is no longer valid
    // (the sound library refused the sample once the load had returned),
    // and their strip images, as parts that did not load are.
    void LeaveOutPartsNotLoaded();
    CSongStrip& Strip() { return m_strip; }
    const CSongStrip& Strip() const { return m_strip; }

    // Starts part 0 unless started already or the song has no parts.
    void Start(const ResourceHandle& device);
    void PlayCurrentPart(const ResourceHandle& device);
    // Asks for the next part; a looping part ends after its current pass,
    // and the next part is set to follow it on the device at once.
    void RequestAdvance(const ResourceHandle& device);
    // The per-step check: moves on when an advance is due and the part has
    // ended; while it still plays, sets the next part to follow it. Returns
    // the number of background layers to reveal.
    int Step(const ResourceHandle& device);
    // The song goes no further (the game is over): a part set to follow the
    // playing one is dropped unless it has begun (then it plays out, as the
    // playing one does), so the music ends with the part that sounds, and
    // the per-step check does nothing from then on.
    void Halt(const ResourceHandle& device);

    // The part playing, or null before the start.
    const SongPart* CurrentPart() const;
    int Index() const { return m_index; }
    int Level() const { return m_level; }
    bool Started() const { return m_started; }
    bool AdvanceRequested() const { return m_advanceRequested; }
    // The channel of the part set to follow the playing one; -1 when none is.
    int FollowingChannel() const { return m_following; }

private:
    SongPart* Current();
    void QueueFollowing(const ResourceHandle& device);

    std::vector<SongPart> m_parts;
    int m_index = -1;
    int m_level = 1;
    bool m_advanceRequested = false;
    bool m_started = false;
    CSongStrip m_strip;
    bool m_halted = false;
    int m_following = -1;      // channel of the part that follows the playing one
    int m_followingIndex = -1; // which part that is
};
