#include "platform/fmod/ChannelTable.h"

#include <algorithm>  // Required for: std::min, std::max
#include <cstdint>    // Required for: UINT32_MAX

#include "platform/fmod/Fmod.h"
#include "platform/fmod/SampleBank.h"
#include "platform/fmod/SoundDecoder.h"

namespace {

const int INDEX_MASK = (1 << CChannelTable::INDEX_BITS) - 1;
const unsigned MAX_GENERATION = 0x7FFFF;  // keeps handles positive
const uint64_t ONE = uint64_t(1) << 32;   // one source frame in a position
// A mono source at the centre, on both output channels: -4.5 dB.
const float MONO_GAIN = 0.59566214f;
const float SAMPLE_SCALE = 1.0f / 32768.0f;

}  // namespace

struct CChannelTable::Channel {
    unsigned generation = 0;
    bool active = false;        // started and not yet finished
    bool paused = false;
    bool pendingStart = false;  // started paused, never played yet
    bool looping = false;
    bool started = false;       // its first frame has been mixed
    float gain = 1.0f;
    uint64_t position = 0;      // in source frames, 32.32 fixed point
    uint64_t step = ONE;        // source frames per output frame
    int sourceChannels = 1;
    // A sample's sound, or a stream's decoder and the frames it has decoded
    // ahead (from `head` on).
    FSOUND_SAMPLE* sample = nullptr;
    std::shared_ptr<DecodedSound> sound;
    FSOUND_STREAM* stream = nullptr;
    std::unique_ptr<CSoundDecoder> decoder;
    std::vector<short> decoded;
    size_t head = 0;         // first frame of `decoded` still to play
    uint64_t streamed = 0;   // stream frames consumed before `head`
    bool eof = false;
};

CChannelTable::CChannelTable() = default;
CChannelTable::~CChannelTable() = default;

void CChannelTable::Reset(int count, int rate)
{
    Clear();
    m_rate = rate > 0 ? rate : 44100;
    count = std::min(std::max(count, 0), INDEX_MASK + 1);
    for (int i = 0; i < count; ++i)
        m_channels.push_back(std::unique_ptr<Channel>(new Channel));
}

void CChannelTable::Clear()
{
    m_channels.clear();
    m_events.clear();
}

int CChannelTable::HandleOf(int index) const
{
    return static_cast<int>((m_channels[static_cast<size_t>(index)]->generation << INDEX_BITS) |
                            static_cast<unsigned>(index));
}

CChannelTable::Channel* CChannelTable::Resolve(int handle)
{
    if (handle < 0)
        return nullptr;
    const size_t index = static_cast<size_t>(handle & INDEX_MASK);
    const unsigned generation = static_cast<unsigned>(handle) >> INDEX_BITS;
    if (index >= m_channels.size())
        return nullptr;
    Channel& channel = *m_channels[index];
    if (channel.generation != generation || !channel.active)
        return nullptr;
    return &channel;
}

void CChannelTable::Release(Channel& channel)
{
    const unsigned generation = channel.generation;
    channel = Channel();
    channel.generation = generation;
}

int CChannelTable::Acquire()
{
    for (size_t i = 0; i < m_channels.size(); ++i) {
        Channel& channel = *m_channels[i];
        if (channel.active)
            continue;
        Release(channel);
        channel.generation = channel.generation % MAX_GENERATION + 1;
        channel.active = true;
        return static_cast<int>(i);
    }
    return -1;
}

int CChannelTable::StartSample(FSOUND_SAMPLE* sample, std::shared_ptr<DecodedSound> sound, bool paused)
{
    if (!sound || sound->Frames() == 0)
        return -1;
    const int index = Acquire();
    if (index < 0)
        return -1;
    Channel& channel = *m_channels[static_cast<size_t>(index)];
    channel.sample = sample;
    channel.sourceChannels = sound->channels;
    channel.step = (static_cast<uint64_t>(sound->rate) << 32) / static_cast<uint64_t>(m_rate);
    channel.sound = std::move(sound);
    channel.paused = paused;
    channel.pendingStart = paused;
    return HandleOf(index);
}

int CChannelTable::StartStream(FSOUND_STREAM* stream, std::unique_ptr<CSoundDecoder> decoder)
{
    if (!decoder)
        return -1;
    const int index = Acquire();
    if (index < 0)
        return -1;
    Channel& channel = *m_channels[static_cast<size_t>(index)];
    channel.stream = stream;
    channel.sourceChannels = decoder->Channels();
    channel.step = (static_cast<uint64_t>(decoder->Rate()) << 32) / static_cast<uint64_t>(m_rate);
    channel.decoder = std::move(decoder);
    // The first blocks are decoded at once, as a real output queues them
    // before it starts; a source that gives nothing does not play.
    if (!TopUp(channel, STREAM_AHEAD_BLOCKS * STREAM_BLOCK_FRAMES) || channel.decoded.empty()) {
        Release(channel);
        return -1;
    }
    return HandleOf(index);
}

bool CChannelTable::SetVolume(int handle, int volume)
{
    Channel* channel = Resolve(handle);
    if (channel == nullptr)
        return false;
    channel->gain = static_cast<float>(std::min(std::max(volume, 0), 255)) / 255.0f;
    return true;
}

bool CChannelTable::SetLoopMode(int handle, unsigned int loopMode)
{
    Channel* channel = Resolve(handle);
    if (channel == nullptr)
        return false;
    // Streams play through once; only sample channels loop.
    if (channel->sample != nullptr)
        channel->looping = (loopMode & FSOUND_LOOP_NORMAL) != 0;
    return true;
}

bool CChannelTable::SetPaused(int handle, bool paused, bool* changed)
{
    bool any = false;
    auto apply = [&any, paused](Channel& channel) {
        any = any || channel.paused != paused;
        channel.paused = paused;
        if (!paused)
            channel.pendingStart = false;
    };
    bool known = true;
    if (handle == FSOUND_ALL) {
        for (auto& channel : m_channels)
            if (channel->active)
                apply(*channel);
    } else if (Channel* channel = Resolve(handle)) {
        apply(*channel);
    } else {
        known = false;
    }
    if (changed != nullptr)
        *changed = any;
    return known;
}

bool CChannelTable::GetPaused(int handle)
{
    Channel* channel = Resolve(handle);
    return channel != nullptr && channel->paused;
}

bool CChannelTable::IsPlaying(int handle)
{
    return Resolve(handle) != nullptr;
}

uint32_t CChannelTable::GetPosition(int handle)
{
    Channel* channel = Resolve(handle);
    if (channel == nullptr)
        return 0;
    const uint64_t frame = channel->position >> 32;
    if (channel->stream != nullptr)
        return static_cast<uint32_t>(std::min<uint64_t>(channel->streamed + channel->head + frame, UINT32_MAX));
    return static_cast<uint32_t>(frame);
}

bool CChannelTable::SetPosition(int handle, uint32_t frame)
{
    Channel* channel = Resolve(handle);
    if (channel == nullptr || channel->sample == nullptr)
        return false;
    const uint64_t frames = channel->sound->Frames();
    channel->position = static_cast<uint64_t>(std::min<uint64_t>(frame, frames > 0 ? frames - 1 : 0)) << 32;
    return true;
}

void CChannelTable::StopSample(FSOUND_SAMPLE* sample)
{
    for (auto& channel : m_channels)
        if (channel->active && channel->sample == sample)
            Release(*channel);
}

void CChannelTable::StopStream(FSOUND_STREAM* stream)
{
    for (auto& channel : m_channels)
        if (channel->active && channel->stream == stream)
            Release(*channel);
}

bool CChannelTable::AllHeld() const
{
    bool held = false;
    for (const auto& channel : m_channels) {
        if (!channel->active)
            continue;
        if (!channel->paused)
            return false;
        held = true;
    }
    return held;
}

bool CChannelTable::TopUp(Channel& channel, size_t frames)
{
    const size_t width = static_cast<size_t>(channel.sourceChannels);
    // What has been played goes once it is most of the buffer.
    if (channel.head > 0 && channel.head * 2 >= channel.decoded.size() / width) {
        channel.decoded.erase(channel.decoded.begin(), channel.decoded.begin() + static_cast<long>(channel.head * width));
        channel.streamed += channel.head;
        channel.head = 0;
    }
    while (!channel.eof && channel.decoded.size() / width - channel.head < frames) {
        const size_t used = channel.decoded.size();
        channel.decoded.resize(used + STREAM_BLOCK_FRAMES * width);
        const sf_count_t got = channel.decoder->Read(channel.decoded.data() + used, STREAM_BLOCK_FRAMES);
        channel.decoded.resize(used + static_cast<size_t>(std::max<sf_count_t>(got, 0)) * width);
        if (got <= 0)
            channel.eof = true;
    }
    return true;
}

void CChannelTable::ServiceStreams()
{
    for (auto& channel : m_channels)
        if (channel->active && channel->stream != nullptr && !channel->paused)
            TopUp(*channel, STREAM_AHEAD_BLOCKS * STREAM_BLOCK_FRAMES);
}

void CChannelTable::Note(int index, bool start, int64_t frame, uint32_t offset)
{
    if (!m_recording)
        return;
    const Channel& channel = *m_channels[static_cast<size_t>(index)];
    MixEvent event;
    event.start = start;
    event.handle = HandleOf(index);
    event.sample = channel.sample;
    event.stream = channel.stream;
    event.frame = frame;
    event.offset = offset;
    m_events.push_back(event);
}

void CChannelTable::MixChannel(int number, float* out, int frames, int64_t first)
{
    Channel& channel = *m_channels[static_cast<size_t>(number)];
    const bool isStream = channel.stream != nullptr;
    const size_t width = static_cast<size_t>(channel.sourceChannels);
    const float gain = channel.gain * (width == 1 ? MONO_GAIN : 1.0f) * SAMPLE_SCALE;
    const short* pcm = nullptr;
    size_t available = 0;  // frames of the source from pcm on
    auto refresh = [&]() {
        if (isStream) {
            pcm = channel.decoded.data() + channel.head * width;
            available = channel.decoded.size() / width - channel.head;
        } else {
            pcm = channel.sound->pcm.data();
            available = channel.sound->Frames();
        }
    };
    refresh();
    for (int j = 0; j < frames; ++j) {
        size_t index = static_cast<size_t>(channel.position >> 32);
        if (index >= available) {
            if (isStream) {
                // Consumed frames leave the buffer; more are decoded when the
                // feeder has not kept ahead.
                channel.head += index;
                channel.position -= static_cast<uint64_t>(index) << 32;
                index = 0;
                TopUp(channel, STREAM_BLOCK_FRAMES);
                refresh();
            } else if (channel.looping) {
                index %= available;
                channel.position = (static_cast<uint64_t>(index) << 32) | (channel.position & 0xFFFFFFFFu);
            }
            if (index >= available) {
                Note(number, false, first + j, 0);
                Release(channel);
                return;
            }
        }
        if (!channel.started) {
            channel.started = true;
            Note(number, true, first + j,
                 static_cast<uint32_t>((isStream ? channel.streamed + channel.head : 0) + index));
        }
        const uint32_t fraction = static_cast<uint32_t>(channel.position);
        float left = pcm[index * width];
        float right = pcm[index * width + width - 1];
        if (fraction != 0) {
            // Towards the next frame: the first again when the sample loops,
            // silence past the end of one that does not.
            const size_t next = index + 1;
            float nextLeft = 0.0f;
            float nextRight = 0.0f;
            if (next < available) {
                nextLeft = pcm[next * width];
                nextRight = pcm[next * width + width - 1];
            } else if (!isStream && channel.looping) {
                nextLeft = pcm[0];
                nextRight = pcm[width - 1];
            }
            const float t = static_cast<float>(fraction) * (1.0f / 4294967296.0f);
            left += (nextLeft - left) * t;
            right += (nextRight - right) * t;
        }
        out[2 * j] += left * gain;
        out[2 * j + 1] += right * gain;
        channel.position += channel.step;
        // A sound that has played its last frame has ended on the frame
        // after it, not when the next frame is looked for.
        const bool past = static_cast<size_t>(channel.position >> 32) >= available;
        if (past && (isStream ? channel.eof : !channel.looping)) {
            Note(number, false, first + j + 1, 0);
            Release(channel);
            return;
        }
    }
}

void CChannelTable::Mix(float* out, int frames, int64_t first)
{
    for (size_t i = 0; i < m_channels.size(); ++i)
        if (m_channels[i]->active && !m_channels[i]->paused)
            MixChannel(static_cast<int>(i), out, frames, first);
}

void CChannelTable::RecordEvents(bool on)
{
    m_recording = on;
    m_events.clear();
}

std::vector<MixEvent> CChannelTable::TakeEvents()
{
    std::vector<MixEvent> taken;
    taken.swap(m_events);
    return taken;
}
