#include "platform/fmod/ChannelTable.h"

#include <algorithm>  // Required for: std::min, std::max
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

}  // namespace

struct CChannelTable::Voice {
    unsigned generation = 0;
    bool active = false;   // started and not yet finished
    bool paused = false;
    bool looping = false;
    bool sounded = false;  // its first frame has been mixed
    float gain = 1.0f;
    int64_t startAt = 0;    // the timeline frame it sounds from
    int64_t pausedAt = -1;  // while paused: the frame it was paused on
    int64_t position = 0;   // source frames played, at the mixing rate (within the pass of a sample)
    int64_t endedAt = -1;   // once ended: the frame after its last
    int width = 1;          // values a frame
    int sourceRate = 0;
    FSOUND_SAMPLE* sample = nullptr;
    std::shared_ptr<const SoundData> sound;
    FSOUND_STREAM* stream = nullptr;
    std::shared_ptr<CStreamSource> source;
};

CChannelTable::CChannelTable(IMixObserver* observer) : m_observer(observer) {}
CChannelTable::~CChannelTable() = default;

void CChannelTable::Reset(int count, int rate)
{
    Clear();
    m_rate = rate > 0 ? rate : 44100;
    count = std::min(std::max(count, 0), INDEX_MASK + 1);
    for (int i = 0; i < count; ++i)
        m_voices.push_back(std::unique_ptr<Voice>(new Voice));
}

void CChannelTable::Clear()
{
    m_voices.clear();
    m_next = 0;
}

int CChannelTable::HandleOf(int index) const
{
    return static_cast<int>((m_voices[static_cast<size_t>(index)]->generation << INDEX_BITS) |
                            static_cast<unsigned>(index));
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
    if (voice.generation != generation)
        return nullptr;
    return &voice;
}

int CChannelTable::Acquire()
{
    // The search goes round from the last channel taken, so that a channel
    // that has just ended keeps its end frame for a while.
    for (size_t n = 0; n < m_voices.size(); ++n) {
        const size_t i = (m_next + n) % m_voices.size();
        Voice& voice = *m_voices[i];
        if (voice.active)
            continue;
        const unsigned generation = voice.generation % MAX_GENERATION + 1;
        voice = Voice();
        voice.generation = generation;
        voice.active = true;
        m_next = i + 1;
        return static_cast<int>(i);
    }
    return -1;
}

void CChannelTable::End(int index, int64_t frame, bool mixed)
{
    Voice& voice = *m_voices[static_cast<size_t>(index)];
    if (mixed)
        Note(index, false, frame);
    const unsigned generation = voice.generation;
    voice = Voice();
    voice.generation = generation;
    voice.endedAt = frame;
}

int CChannelTable::StartSample(FSOUND_SAMPLE* sample, std::shared_ptr<const SoundData> sound, bool paused,
                               int64_t now)
{
    if (!sound || sound->Frames() == 0)
        return -1;
    const int index = Acquire();
    if (index < 0)
        return -1;
    Voice& voice = *m_voices[static_cast<size_t>(index)];
    voice.sample = sample;
    voice.width = sound->channels;
    voice.sourceRate = sound->sourceRate;
    voice.sound = std::move(sound);
    voice.startAt = now;
    voice.paused = paused;
    voice.pausedAt = paused ? now : -1;
    return HandleOf(index);
}

int CChannelTable::StartStream(FSOUND_STREAM* stream, std::shared_ptr<CStreamSource> source, int64_t now)
{
    if (!source)
        return -1;
    const int index = Acquire();
    if (index < 0)
        return -1;
    Voice& voice = *m_voices[static_cast<size_t>(index)];
    voice.stream = stream;
    voice.width = source->Channels();
    voice.sourceRate = source->SourceRate();
    voice.source = std::move(source);
    voice.startAt = now;
    return HandleOf(index);
}

bool CChannelTable::SetVolume(int handle, int volume)
{
    Voice* voice = Resolve(handle);
    if (voice == nullptr || !voice->active)
        return false;
    voice->gain = static_cast<float>(std::min(std::max(volume, 0), 255)) / 255.0f;
    return true;
}

bool CChannelTable::SetLoopMode(int handle, unsigned int loopMode)
{
    Voice* voice = Resolve(handle);
    if (voice == nullptr || !voice->active)
        return false;
    // Streams play through once; only sample channels loop.
    if (voice->sample != nullptr)
        voice->looping = (loopMode & FSOUND_LOOP_NORMAL) != 0;
    return true;
}

bool CChannelTable::SetPaused(int handle, bool paused, int64_t now, bool* changed)
{
    bool any = false;
    auto apply = [&any, paused, now](Voice& voice) {
        if (voice.paused == paused)
            return;
        any = true;
        voice.paused = paused;
        if (paused) {
            voice.pausedAt = now;
        } else {
            // A sound that was still to start waits the rest of its time.
            if (voice.startAt > voice.pausedAt)
                voice.startAt += now - voice.pausedAt;
            voice.pausedAt = -1;
        }
    };
    bool known = true;
    if (handle == FSOUND_ALL) {
        for (auto& voice : m_voices)
            if (voice->active)
                apply(*voice);
    } else if (Voice* voice = Resolve(handle)) {
        if (voice->active)
            apply(*voice);
        else
            known = false;
    } else {
        known = false;
    }
    if (changed != nullptr)
        *changed = any;
    return known;
}

bool CChannelTable::GetPaused(int handle)
{
    Voice* voice = Resolve(handle);
    return voice != nullptr && voice->active && voice->paused;
}

bool CChannelTable::IsPlaying(int handle)
{
    Voice* voice = Resolve(handle);
    return voice != nullptr && voice->active;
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
    Voice* voice = Resolve(handle);
    if (voice == nullptr || !voice->active)
        return 0;
    return SourceFrames(*voice, voice->position);
}

bool CChannelTable::SetPosition(int handle, uint32_t frame)
{
    Voice* voice = Resolve(handle);
    if (voice == nullptr || !voice->active || voice->sample == nullptr)
        return false;
    const int64_t frames = voice->sound->Frames();
    int64_t at = frame;
    if (voice->sourceRate > 0 && voice->sourceRate != m_rate)
        at = (static_cast<int64_t>(frame) * m_rate + voice->sourceRate / 2) / voice->sourceRate;
    voice->position = std::min<int64_t>(at, frames > 0 ? frames - 1 : 0);
    return true;
}

int64_t CChannelTable::GetEndClock(int handle, int64_t now)
{
    Voice* voice = Resolve(handle);
    if (voice == nullptr)
        return -1;
    if (!voice->active)
        return voice->endedAt;
    if (voice->paused || voice->sample == nullptr)
        return -1;
    return std::max(voice->startAt, now) + (voice->sound->Frames() - voice->position);
}

bool CChannelTable::SetStartClock(int handle, int64_t clock, int64_t now)
{
    Voice* voice = Resolve(handle);
    if (voice == nullptr || !voice->active || !voice->paused || voice->sounded)
        return false;
    if (clock >= now) {
        voice->startAt = clock;
        voice->pausedAt = now;
        return true;
    }
    // Already past: it sounds from now, as far into its sound as it is late.
    voice->startAt = now;
    voice->pausedAt = now;
    voice->position += now - clock;
    if (voice->sample != nullptr && voice->looping) {
        const int64_t frames = voice->sound->Frames();
        voice->position %= frames;
    }
    return true;
}

bool CChannelTable::Stop(int handle, int64_t now)
{
    Voice* voice = Resolve(handle);
    if (voice == nullptr || !voice->active)
        return false;
    End(handle & INDEX_MASK, now, voice->sounded);
    return true;
}

void CChannelTable::StopSample(FSOUND_SAMPLE* sample)
{
    for (size_t i = 0; i < m_voices.size(); ++i)
        if (m_voices[i]->active && m_voices[i]->sample == sample)
            End(static_cast<int>(i), -1, false);
}

void CChannelTable::StopStream(FSOUND_STREAM* stream)
{
    for (size_t i = 0; i < m_voices.size(); ++i)
        if (m_voices[i]->active && m_voices[i]->stream == stream)
            End(static_cast<int>(i), -1, false);
}

bool CChannelTable::AllHeld() const
{
    bool held = false;
    for (const auto& voice : m_voices) {
        if (!voice->active)
            continue;
        if (!voice->paused)
            return false;
        held = true;
    }
    return held;
}

void CChannelTable::Note(int index, bool start, int64_t frame)
{
    if (m_observer == nullptr)
        return;
    const Voice& voice = *m_voices[static_cast<size_t>(index)];
    MixEvent event;
    event.start = start;
    event.handle = HandleOf(index);
    event.sample = voice.sample;
    event.stream = voice.stream;
    event.frame = frame;
    event.offset = start ? SourceFrames(voice, voice.position) : 0;
    m_observer->OnMixEvent(event);
}

bool CChannelTable::Begin(int index, int frames, int64_t first, int& from)
{
    Voice& voice = *m_voices[static_cast<size_t>(index)];
    if (voice.startAt >= first + frames)
        return false;  // still to start
    from = static_cast<int>(std::max<int64_t>(voice.startAt - first, 0));
    if (!voice.sounded) {
        voice.sounded = true;
        Note(index, true, first + from);
    }
    return true;
}

void CChannelTable::MixSample(int index, float* out, int frames, int64_t first)
{
    Voice& voice = *m_voices[static_cast<size_t>(index)];
    int j = 0;
    if (!Begin(index, frames, first, j))
        return;
    const SoundData& sound = *voice.sound;
    const int64_t total = sound.Frames();
    const float gain = voice.gain * (voice.width == 1 ? MONO_GAIN : 1.0f) * SAMPLE_SCALE;
    while (j < frames) {
        if (voice.position >= total) {
            if (!voice.looping) {
                End(index, first + j, true);
                return;
            }
            voice.position %= total;
        }
        const int64_t count = std::min<int64_t>(frames - j, total - voice.position);
        AddFrames(out + 2 * j, sound.pcm.data() + voice.position * voice.width, count, voice.width, gain);
        voice.position += count;
        j += static_cast<int>(count);
        // A sound that has played its last frame has ended on the frame
        // after it, not when the next frame is looked for.
        if (voice.position >= total && !voice.looping) {
            End(index, first + j, true);
            return;
        }
    }
}

void CChannelTable::MixStream(int index, float* out, int frames, int64_t first)
{
    Voice& voice = *m_voices[static_cast<size_t>(index)];
    int j = 0;
    if (!Begin(index, frames, first, j))
        return;
    CFrameRing& queue = voice.source->Queue();
    const float gain = voice.gain * (voice.width == 1 ? MONO_GAIN : 1.0f) * SAMPLE_SCALE;
    while (j < frames) {
        // Whether the source is queued to its end is read before what is
        // queued, so that an empty queue after it is truly the end.
        const bool toEnd = voice.source->QueuedToEnd();
        size_t count = 0;
        const int16_t* pcm = queue.Contiguous(count);
        count = std::min(count, static_cast<size_t>(frames - j));
        if (count == 0) {
            if (toEnd) {
                End(index, first + j, true);
                return;
            }
            // The feeder has fallen behind: the stream waits, whole.
            if (m_observer != nullptr)
                m_observer->OnStreamStarved();
            return;
        }
        AddFrames(out + 2 * j, pcm, static_cast<int64_t>(count), voice.width, gain);
        queue.Consume(count);
        voice.position += static_cast<int64_t>(count);
        j += static_cast<int>(count);
    }
    if (voice.source->QueuedToEnd() && queue.Available() == 0)
        End(index, first + j, true);
}

void CChannelTable::Mix(float* out, int frames, int64_t first)
{
    for (size_t i = 0; i < m_voices.size(); ++i) {
        const Voice& voice = *m_voices[i];
        if (!voice.active || voice.paused)
            continue;
        if (voice.sample != nullptr)
            MixSample(static_cast<int>(i), out, frames, first);
        else
            MixStream(static_cast<int>(i), out, frames, first);
    }
}
