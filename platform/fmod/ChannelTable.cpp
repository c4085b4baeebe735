#include "platform/fmod/ChannelTable.h"

#include <algorithm>  // Required for: std::min, std::max
#include <cmath>      // Required for: std::ceil, std::fabs
#include <cstddef>    // Required for: std::ptrdiff_t
#include <cstdint>    // Required for: UINT32_MAX

#include "platform/fmod/Fmod.h"
#include "platform/fmod/MixObserver.h"
#include "platform/fmod/SampleBank.h"
#include "platform/fmod/StreamSource.h"

namespace {

const int INDEX_MASK = (1 << CChannelTable::INDEX_BITS) - 1;
const unsigned MAX_GENERATION = 0x7FFFF;  // keeps handles positive
// A mono source at the centre, on both output channels: -4.5 dB.
const float MONO_GAIN = 0.59566214f;
const float SAMPLE_SCALE = 1.0f / 32768.0f;

// Adds `count` frames of `width` values (1 or 2) to the stereo output.
void AddFrames(float* out, const int16_t* pcm, int64_t count, int width, float gain)
{
    if (width == 1) {
        for (int64_t i = 0; i < count; ++i) {
            const float value = static_cast<float>(pcm[i]) * gain;
            out[2 * i] += value;
            out[2 * i + 1] += value;
        }
        return;
    }
    for (int64_t i = 0; i < count; ++i) {
        out[2 * i] += static_cast<float>(pcm[2 * i]) * gain;
        out[2 * i + 1] += static_cast<float>(pcm[2 * i + 1]) * gain;
    }
}

enum VoiceState {
    FREE,      // ended, or never used: it may hold what it played until TakeEnded
    PLAYING,   // started and not yet ended: playing, paused or waiting for its start
    STOPPING,  // stopped by a call: free for the calls, its sound fading out
};

}  // namespace

struct CChannelTable::Voice {
    unsigned generation = 0;
    int handle = -1;  // while it plays, or fades out
    VoiceState state = FREE;
    // As the calls ask.
    bool paused = false;
    uint64_t pausedStamp = 0;  // the pulls before the last change of `paused`
    bool armed = false;        // its first unpause has been asked: it runs from then on
    bool looping = false;
    float volume = 1.0f;
    bool keepsClock = false;  // given a frame to start at: a late start is as far into its sound
    // As the mix has taken it in.
    bool placed = false;   // its start has been set against the mix (a late one moved)
    bool holding = false;  // a pause has reached the mix
    int64_t holdFrom = 0;  // the frame it did
    bool sounded = false;  // its first frame has been mixed
    bool rampsIn = false;  // placed after its clock's frame had passed: it starts ramped in
    bool starved = false;  // a stream whose queue ran low: faded out, it waits for its queue
    float gain = 1.0f;     // the volume it sounds at now
    // The ramp under way: every change of what it sounds at takes the same
    // number of frames, whatever its size.
    float rampTarget = 1.0f;
    float rampStep = 0.0f;
    int64_t rampLeft = 0;
    int64_t startAt = 0;   // the timeline frame it sounds from
    int64_t position = 0;  // source frames played, at the mixing rate (within the pass of a sample)
    int64_t endedAt = -1;  // once ended: the frame after its last
    int width = 1;         // values a frame
    int sourceRate = 0;
    FSOUND_SAMPLE* sample = nullptr;
    std::shared_ptr<const SoundData> sound;
    FSOUND_STREAM* stream = nullptr;
    std::shared_ptr<CStreamSource> source;

    bool FadesOut() const { return state == STOPPING || holding || starved; }
    float Target() const { return FadesOut() ? 0.0f : volume; }
    // The factor from a source value to the output at full volume.
    float Scale() const { return (width == 1 ? MONO_GAIN : 1.0f) * SAMPLE_SCALE; }
    bool Running() const { return state == PLAYING && armed; }
    bool ChangePending() const { return Running() && paused != holding; }
};

CChannelTable::CChannelTable(IMixObserver* observer) : m_observer(observer) {}
CChannelTable::~CChannelTable() = default;

void CChannelTable::Reset(int count, int rate, EndedSounds& ended)
{
    for (auto& voice : m_voices)
        TakeHeld(*voice, ended);
    for (auto& voice : m_aside)
        TakeHeld(*voice, ended);
    m_voices.clear();
    m_aside.clear();
    m_spare.clear();
    m_next = 0;
    m_rate = rate > 0 ? rate : 44100;
    m_rampFrames = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(RAMP_SECONDS * m_rate)));
    m_fadeFrames = m_rampFrames - 1;
    count = std::min(std::max(count, 0), INDEX_MASK + 1);
    m_aside.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        m_voices.push_back(std::unique_ptr<Voice>(new Voice));
        m_spare.push_back(std::unique_ptr<Voice>(new Voice));
    }
}

CChannelTable::Voice* CChannelTable::Resolve(int handle)
{
    if (handle < 0)
        return nullptr;
    const size_t index = static_cast<size_t>(handle & INDEX_MASK);
    const unsigned generation = static_cast<unsigned>(handle) >> INDEX_BITS;
    if (index >= m_voices.size())
        return nullptr;
    Voice& voice = *m_voices[index];
    return voice.generation == generation ? &voice : nullptr;
}

CChannelTable::Voice* CChannelTable::ResolvePlaying(int handle)
{
    Voice* voice = Resolve(handle);
    return voice != nullptr && voice->state == PLAYING ? voice : nullptr;
}

void CChannelTable::TakeHeld(Voice& voice, EndedSounds& ended)
{
    if (voice.sound)
        ended.sounds.push_back(std::move(voice.sound));
    if (voice.source)
        ended.streams.push_back(std::move(voice.source));
}

void CChannelTable::SetAside(size_t index)
{
    // Its sound fades on aside, to its end; the channel gets a spare voice
    // that goes on counting the channel's generations. With none spare
    // (as many fades under way as there are channels) it is cut.
    Voice& fading = *m_voices[index];
    if (m_spare.empty() || m_aside.size() == m_aside.capacity()) {
        End(fading, fading.endedAt);
        return;
    }
    const unsigned generation = fading.generation;
    m_aside.push_back(std::move(m_voices[index]));
    m_voices[index] = std::move(m_spare.back());
    m_spare.pop_back();
    m_voices[index]->generation = generation;
}

CChannelTable::Voice* CChannelTable::Acquire(EndedSounds& ended)
{
    // The search goes round from the last channel taken, so that a channel
    // that has just ended keeps its end frame for a while; a channel whose
    // sound is fading out is taken only when no other is free.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t n = 0; n < m_voices.size(); ++n) {
            const size_t i = (m_next + n) % m_voices.size();
            if (m_voices[i]->state == PLAYING || (m_voices[i]->state == STOPPING && pass == 0))
                continue;
            if (m_voices[i]->state == STOPPING)
                SetAside(i);
            Voice& voice = *m_voices[i];
            TakeHeld(voice, ended);
            const unsigned generation = voice.generation % MAX_GENERATION + 1;
            voice = Voice();
            voice.generation = generation;
            voice.handle = static_cast<int>((generation << INDEX_BITS) | static_cast<unsigned>(i));
            voice.state = PLAYING;
            m_next = i + 1;
            return &voice;
        }
    }
    return nullptr;
}

void CChannelTable::End(Voice& voice, int64_t frame)
{
    if (voice.sounded)
        Note(voice, false, frame);
    // What it played is kept until TakeEnded: nothing is let go of here,
    // where the output's thread may be.
    voice.state = FREE;
    voice.endedAt = frame;
}

int CChannelTable::StartSample(FSOUND_SAMPLE* sample, std::shared_ptr<const SoundData> sound, bool paused,
                               int64_t moment, EndedSounds& ended)
{
    if (!sound || sound->Frames() == 0)
        return -1;
    Voice* taken = Acquire(ended);
    if (taken == nullptr)
        return -1;
    Voice& voice = *taken;
    voice.sample = sample;
    voice.width = sound->channels;
    voice.sourceRate = sound->sourceRate;
    voice.sound = std::move(sound);
    voice.startAt = moment;
    voice.paused = paused;
    voice.armed = !paused;
    return voice.handle;
}

int CChannelTable::StartStream(FSOUND_STREAM* stream, std::shared_ptr<CStreamSource> source, int64_t moment,
                               EndedSounds& ended)
{
    if (!source)
        return -1;
    Voice* taken = Acquire(ended);
    if (taken == nullptr)
        return -1;
    Voice& voice = *taken;
    voice.stream = stream;
    voice.width = source->Channels();
    voice.sourceRate = source->SourceRate();
    voice.source = std::move(source);
    voice.startAt = moment;
    voice.armed = true;
    return voice.handle;
}

bool CChannelTable::SetVolume(int handle, int volume)
{
    Voice* voice = ResolvePlaying(handle);
    if (voice == nullptr)
        return false;
    voice->volume = static_cast<float>(std::min(std::max(volume, 0), 255)) / 255.0f;
    return true;
}

bool CChannelTable::SetLoopMode(int handle, unsigned int loopMode)
{
    Voice* voice = ResolvePlaying(handle);
    if (voice == nullptr)
        return false;
    // Streams play through once; only sample channels loop.
    if (voice->sample != nullptr)
        voice->looping = (loopMode & FSOUND_LOOP_NORMAL) != 0;
    return true;
}

bool CChannelTable::SetPaused(int handle, bool paused, uint64_t pulls)
{
    auto ask = [paused, pulls](Voice& voice) {
        if (!voice.armed) {
            // Started paused: its first unpause sets it running from the
            // next pull on, at once, so that it can start on its frame.
            if (!paused) {
                voice.armed = true;
                voice.paused = false;
            }
            return;
        }
        if (voice.paused == paused)
            return;
        voice.paused = paused;
        voice.pausedStamp = pulls;
    };
    if (handle == FSOUND_ALL) {
        for (auto& voice : m_voices)
            if (voice->state == PLAYING)
                ask(*voice);
        return true;
    }
    Voice* voice = ResolvePlaying(handle);
    if (voice == nullptr)
        return false;
    ask(*voice);
    return true;
}

bool CChannelTable::GetPaused(int handle)
{
    Voice* voice = ResolvePlaying(handle);
    return voice != nullptr && voice->paused;
}

bool CChannelTable::IsPlaying(int handle)
{
    return ResolvePlaying(handle) != nullptr;
}

uint32_t CChannelTable::SourceFrames(const Voice& voice, int64_t mixFrames) const
{
    if (voice.sourceRate <= 0 || voice.sourceRate == m_rate)
        return static_cast<uint32_t>(std::min<int64_t>(mixFrames, UINT32_MAX));
    const int64_t frames = mixFrames * voice.sourceRate / m_rate;
    return static_cast<uint32_t>(std::min<int64_t>(frames, UINT32_MAX));
}

uint32_t CChannelTable::GetPosition(int handle)
{
    Voice* voice = ResolvePlaying(handle);
    return voice != nullptr ? SourceFrames(*voice, voice->position) : 0;
}

int64_t CChannelTable::GetEndClock(int handle, int64_t mixed)
{
    Voice* voice = Resolve(handle);
    if (voice == nullptr)
        return -1;
    if (voice->state != PLAYING)
        return voice->endedAt;
    if (voice->sample == nullptr || voice->paused || voice->holding || voice->ChangePending())
        return -1;
    // A sound already sounding goes on from the next frame mixed; one still
    // to start sounds from its start, or from the next frame mixed once the
    // mix has passed that.
    int64_t from = mixed;
    if (!voice->sounded)
        from = std::max(voice->startAt, mixed);
    return from + (voice->sound->Frames() - voice->position);
}

bool CChannelTable::SetStartClock(int handle, int64_t clock)
{
    Voice* voice = ResolvePlaying(handle);
    if (voice == nullptr || !voice->paused || voice->armed || voice->sounded)
        return false;
    voice->startAt = clock;
    voice->keepsClock = true;
    return true;
}

void CChannelTable::StopVoice(Voice& voice, int64_t mixed)
{
    if (voice.sounded && voice.gain > 0.0f) {
        voice.state = STOPPING;
        voice.endedAt = mixed;
        return;
    }
    End(voice, mixed);
}

bool CChannelTable::Stop(int handle, int64_t mixed)
{
    Voice* voice = ResolvePlaying(handle);
    if (voice == nullptr)
        return false;
    StopVoice(*voice, mixed);
    return true;
}

void CChannelTable::StopSample(FSOUND_SAMPLE* sample, int64_t mixed)
{
    for (auto& pointer : m_voices) {
        Voice& voice = *pointer;
        if (voice.state == PLAYING && voice.sample == sample) {
            StopVoice(voice, mixed);
            voice.sample = nullptr;  // the sample goes; its sound fades out on the voice's hold
        }
    }
}

void CChannelTable::StopStream(FSOUND_STREAM* stream, int64_t mixed)
{
    for (auto& pointer : m_voices) {
        Voice& voice = *pointer;
        if (voice.state == PLAYING && voice.stream == stream) {
            StopVoice(voice, mixed);
            voice.stream = nullptr;
        }
    }
}

void CChannelTable::TakeEnded(EndedSounds& ended)
{
    for (auto& voice : m_voices)
        if (voice->state == FREE)
            TakeHeld(*voice, ended);
    // Faded aside: what it held goes, and the voice is spare again.
    for (size_t i = m_aside.size(); i-- > 0;) {
        if (m_aside[i]->state != FREE)
            continue;
        TakeHeld(*m_aside[i], ended);
        *m_aside[i] = Voice();
        m_spare.push_back(std::move(m_aside[i]));
        m_aside.erase(m_aside.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void CChannelTable::Note(const Voice& voice, bool start, int64_t frame)
{
    if (m_observer == nullptr)
        return;
    MixEvent event;
    event.start = start;
    event.handle = voice.handle;
    event.sample = voice.sample;
    event.stream = voice.stream;
    event.frame = frame;
    event.offset = start ? SourceFrames(voice, voice.position) : 0;
    m_observer->OnMixEvent(event);
}

void CChannelTable::ApplyChanges(int64_t first, uint64_t pull, uint64_t changePulls)
{
    // A pause or resume of a running channel is due two whole pulls after
    // it was asked (a device may pull twice at once, while the caller that
    // paused waits for the lock to undo it), or more; once one is, every one
    // asked takes effect with it.
    const uint64_t wait = std::max<uint64_t>(changePulls, 2);
    bool due = false;
    for (const auto& voice : m_voices)
        if (voice->ChangePending() && pull >= voice->pausedStamp + wait)
            due = true;
    for (auto& pointer : m_voices) {
        Voice& voice = *pointer;
        if (!voice.Running())
            continue;
        if (!voice.placed) {
            // Its first pull since it runs: one whose frame the mix has
            // passed already (a clock read before a pull that mixed past
            // it) starts now from its first frame, ramped in, where jumping
            // in part-way at full gain would click.
            voice.placed = true;
            if (voice.startAt < first) {
                voice.rampsIn = voice.keepsClock;
                voice.startAt = first;
            }
        }
        if (!due || !voice.ChangePending())
            continue;
        if (voice.paused) {
            voice.holding = true;
            voice.holdFrom = first;
            continue;
        }
        voice.holding = false;
        // One still waiting for its start waited on into the pause for as
        // long as a sounding one fades out: it keeps its place beside them.
        const int64_t held = first - (voice.holdFrom + m_fadeFrames);
        if (!voice.sounded && voice.startAt >= voice.holdFrom + m_fadeFrames && held > 0)
            voice.startAt += held;
    }
}

bool CChannelTable::Idle(const Voice& voice, int64_t first) const
{
    if (voice.state == FREE)
        return true;
    if (voice.state == STOPPING)
        return false;
    if (!voice.armed)
        return true;
    if (!voice.holding)
        return false;
    if (voice.sounded)
        return voice.gain == 0.0f;
    // Still to start: held once a fade's length into the pause is past.
    return voice.startAt >= voice.holdFrom + m_fadeFrames || first >= voice.holdFrom + m_fadeFrames;
}

bool CChannelTable::Begin(Voice& voice, int frames, int64_t first, int& from)
{
    if (voice.sounded) {
        from = 0;
        return true;
    }
    if (voice.startAt >= first + frames)
        return false;  // still to start
    if (voice.holding && voice.startAt >= voice.holdFrom + m_fadeFrames)
        return false;  // waits, held
    from = static_cast<int>(std::max<int64_t>(voice.startAt - first, 0));
    voice.sounded = true;
    // A sound's own start is never ramped, but for one placed late; one that
    // starts inside a pause's ramp starts silent and is held with the rest.
    voice.gain = voice.holding || voice.rampsIn ? 0.0f : voice.volume;
    voice.rampTarget = voice.gain;
    voice.rampLeft = 0;
    Note(voice, true, first + from);
    return true;
}

int64_t CChannelTable::AddRun(Voice& voice, float* out, const int16_t* pcm, int64_t count)
{
    const float target = voice.Target();
    if (target != voice.rampTarget) {
        // A new ramp from where the voice stands, over the ramp's length.
        voice.rampTarget = target;
        voice.rampStep = (target - voice.gain) / static_cast<float>(m_rampFrames);
        voice.rampLeft = m_rampFrames;
    }
    const float scale = voice.Scale();
    // Paused, stopped or starved, the voice fades to silence and stands still
    // there; at a volume of 0 it plays on unheard.
    const bool fadesOut = voice.FadesOut();
    int64_t done = 0;
    while (done < count) {
        if (voice.rampLeft == 0) {
            if (fadesOut)
                return done;
            AddFrames(out + 2 * done, pcm + done * voice.width, count - done, voice.width, voice.gain * scale);
            return count;
        }
        // The ramp, a frame at a time; its last frame lands on the target.
        --voice.rampLeft;
        voice.gain = voice.rampLeft == 0 ? target : voice.gain + voice.rampStep;
        if (fadesOut && voice.rampLeft == 0)
            return done;  // faded out: this frame is not played
        AddFrames(out + 2 * done, pcm + done * voice.width, 1, voice.width, voice.gain * scale);
        ++done;
    }
    return done;
}

void CChannelTable::MixSample(Voice& voice, float* out, int frames, int64_t first)
{
    int j = 0;
    if (!Begin(voice, frames, first, j))
        return;
    const SoundData& sound = *voice.sound;
    const int64_t total = sound.Frames();
    while (j < frames) {
        if (voice.position >= total) {
            if (!voice.looping) {
                End(voice, first + j);
                return;
            }
            voice.position %= total;
        }
        const int64_t count = std::min<int64_t>(frames - j, total - voice.position);
        const int64_t added = AddRun(voice, out + 2 * j, sound.pcm.data() + voice.position * voice.width, count);
        voice.position += added;
        j += static_cast<int>(added);
        if (added < count) {
            // Faded to silence: a stopped sound ends, a paused one is held.
            if (voice.state == STOPPING)
                End(voice, first + j);
            return;
        }
        // A sound that has played its last frame has ended on the frame
        // after it, not when the next frame is looked for.
        if (voice.position >= total && !voice.looping) {
            End(voice, first + j);
            return;
        }
    }
}

void CChannelTable::MixStream(Voice& voice, float* out, int frames, int64_t first)
{
    int j = 0;
    if (!Begin(voice, frames, first, j))
        return;
    CFrameRing& queue = voice.source->Queue();
    while (j < frames) {
        // Whether the source is queued to its end is read before what is
        // queued, so that an empty queue after it is truly the end.
        const bool toEnd = voice.source->QueuedToEnd();
        const size_t available = queue.Available();
        if (voice.starved) {
            // Back once a quarter of its queue is there, or all it has left.
            if (!toEnd && available < queue.Capacity() / 4)
                return;
            voice.starved = false;
        } else if (!toEnd && voice.state != STOPPING &&
                   available < static_cast<size_t>(frames - j) + static_cast<size_t>(m_rampFrames)) {
            // The stream feeder has fallen behind: the stream fades out over
            // what is left and waits, whole.
            voice.starved = true;
            if (m_observer != nullptr)
                m_observer->OnStreamStarved();
        }
        size_t count = 0;
        const int16_t* pcm = queue.Contiguous(count);
        count = std::min(count, static_cast<size_t>(frames - j));
        if (count == 0) {
            if (toEnd || voice.state == STOPPING)
                End(voice, first + j);
            return;
        }
        const int64_t added = AddRun(voice, out + 2 * j, pcm, static_cast<int64_t>(count));
        queue.Consume(static_cast<size_t>(added));
        voice.position += added;
        j += static_cast<int>(added);
        if (added < static_cast<int64_t>(count)) {
            if (voice.state == STOPPING)
                End(voice, first + j);
            return;
        }
    }
    if (voice.source->QueuedToEnd() && queue.Available() == 0)
        End(voice, first + j);
}

void CChannelTable::MixVoice(Voice& voice, float* out, int frames, int64_t first)
{
    if (voice.sound)
        MixSample(voice, out, frames, first);
    else
        MixStream(voice, out, frames, first);
}

bool CChannelTable::Mix(float* out, int frames, int64_t first, uint64_t pull, uint64_t changePulls)
{
    std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
    ApplyChanges(first, pull, changePulls);
    bool any = false;
    for (auto& voice : m_voices) {
        if (Idle(*voice, first))
            continue;
        any = true;
        MixVoice(*voice, out, frames, first);
    }
    for (auto& voice : m_aside) {
        if (voice->state != STOPPING)
            continue;
        any = true;
        MixVoice(*voice, out, frames, first);
    }
    return any;
}
