#include "platform/fmod/SoundDecoder.h"

#include <algorithm>  // Required for: std::min, std::copy
#include <cstdio>     // Required for: SEEK_CUR, SEEK_END

#include <unistd.h>   // Required for: close

#include "platform/win32/Files.h"

namespace {

const int MIN_RATE = 1000;
const int MAX_RATE = 768000;

}  // namespace

CSoundDecoder::~CSoundDecoder()
{
    Close();
}

bool CSoundDecoder::OpenFile(const std::string& hostPath)
{
    Close();
    // Opened as every data file is, so that a FIFO or a device in place of
    // a sound file is refused instead of waited on or read for ever.
    // The descriptor stays ours (the library closes its own on some failure
    // paths only), so it is closed exactly once, by Close.
    m_fd = OpenRegularHostFile(hostPath);
    if (m_fd < 0)
        return false;
    SF_INFO info = {};
    m_file = sf_open_fd(m_fd, SFM_READ, &info, SF_FALSE);
    return Start(info);
}

bool CSoundDecoder::OpenMemory(const unsigned char* data, size_t size)
{
    Close();
    if (data == nullptr || size == 0)
        return false;
    m_data = data;
    m_size = static_cast<sf_count_t>(size);
    m_position = 0;
    SF_VIRTUAL_IO io = {&VioLength, &VioSeek, &VioRead, &VioWrite, &VioTell};
    SF_INFO info = {};
    m_file = sf_open_virtual(&io, SFM_READ, &info, this);
    return Start(info);
}

bool CSoundDecoder::Start(const SF_INFO& info)
{
    if (m_file == nullptr) {
        Close();
        return false;
    }
    // Rates far outside what sound files hold are refused: the resampler's
    // filter grows with the ratio to the mixing rate.
    if (info.channels < 1 || info.samplerate < MIN_RATE || info.samplerate > MAX_RATE) {
        Close();
        return false;
    }
    m_sourceChannels = info.channels;
    m_channels = std::min(info.channels, 2);
    m_rate = info.samplerate;
    // A source whose end cannot be found (a cut or damaged Ogg file) reports
    // the largest count there is; its length is unknown, not that long.
    m_frames = info.frames > 0 && info.frames < SF_COUNT_MAX ? info.frames : 0;
    return true;
}

bool CSoundDecoder::Rewind()
{
    return m_file != nullptr && sf_seek(m_file, 0, SEEK_SET) == 0;
}

void CSoundDecoder::Close()
{
    if (m_file != nullptr)
        sf_close(m_file);
    m_file = nullptr;
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_data = nullptr;
    m_size = 0;
    m_position = 0;
    m_sourceChannels = 0;
    m_channels = 0;
    m_rate = 0;
    m_frames = 0;
}

sf_count_t CSoundDecoder::Read(float* out, sf_count_t frames)
{
    if (m_file == nullptr || out == nullptr || frames <= 0)
        return 0;
    if (m_sourceChannels == m_channels)
        return std::max<sf_count_t>(sf_readf_float(m_file, out, frames), 0);
    m_scratch.resize(static_cast<size_t>(frames * m_sourceChannels));
    sf_count_t got = sf_readf_float(m_file, m_scratch.data(), frames);
    for (sf_count_t i = 0; i < got; ++i) {
        out[i * 2] = m_scratch[static_cast<size_t>(i * m_sourceChannels)];
        out[i * 2 + 1] = m_scratch[static_cast<size_t>(i * m_sourceChannels + 1)];
    }
    return std::max<sf_count_t>(got, 0);
}

sf_count_t CSoundDecoder::VioLength(void* user)
{
    return static_cast<CSoundDecoder*>(user)->m_size;
}

sf_count_t CSoundDecoder::VioSeek(sf_count_t offset, int whence, void* user)
{
    CSoundDecoder* self = static_cast<CSoundDecoder*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = self->m_position;
    else if (whence == SEEK_END)
        base = self->m_size;
    sf_count_t target = base + offset;
    if (target < 0 || target > self->m_size)
        return -1;
    self->m_position = target;
    return target;
}

sf_count_t CSoundDecoder::VioRead(void* ptr, sf_count_t count, void* user)
{
    CSoundDecoder* self = static_cast<CSoundDecoder*>(user);
    sf_count_t left = self->m_size - self->m_position;
    sf_count_t take = std::min(count, left);
    if (take <= 0)
        return 0;
    std::copy(self->m_data + self->m_position, self->m_data + self->m_position + take,
              static_cast<unsigned char*>(ptr));
    self->m_position += take;
    return take;
}

sf_count_t CSoundDecoder::VioWrite(const void* /*ptr*/, sf_count_t /*count*/, void* /*user*/)
{
    return 0;  // read only
}

sf_count_t CSoundDecoder::VioTell(void* user)
{
    return static_cast<CSoundDecoder*>(user)->m_position;
}
