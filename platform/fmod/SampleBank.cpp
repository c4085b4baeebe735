#include "platform/fmod/SampleBank.h"

#include <sys/stat.h>  // Required for: fstat, the identity of a sound file
#include <unistd.h>    // Required for: close

#include <algorithm>  // Required for: std::min, std::equal
#include <cstring>    // Required for: memcpy
#include <new>        // Required for: std::bad_alloc

#include "platform/fmod/DecodePool.h"
#include "platform/fmod/Fmod.h"
#include "platform/fmod/MixRateReader.h"
#include "platform/fmod/SoundDecoder.h"
#include "platform/fmod/SoundMemory.h"
#include "platform/win32/Files.h"

namespace {

const sf_count_t SAMPLE_PROBE_FRAMES = 256;  // frames a load reads to see that the source holds sound

uint64_t BytesOf(int64_t frames, int channels)
{
    return static_cast<uint64_t>(frames > 0 ? frames : 0) * static_cast<uint64_t>(channels) * sizeof(int16_t);
}

// A file's identity: the same file under any name, changed or not since.
bool FileKey(const std::string& hostPath, std::string& key)
{
    const int fd = OpenRegularHostFile(hostPath);
    if (fd < 0)
        return false;
    struct stat info = {};
    const bool known = fstat(fd, &info) == 0;
    close(fd);
    if (!known)
        return false;
    key = "f:" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
          std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
          std::to_string(info.st_mtim.tv_nsec);
    return true;
}

// A quick hash of a memory source; equal hashes are told apart by the bytes.
std::string MemoryKey(const unsigned char* bytes, size_t size)
{
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    for (; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return "m:" + std::to_string(size) + ":" + std::to_string(hash);
}

bool OpenDecoder(CSoundDecoder& decoder, const std::vector<unsigned char>* bytes, const std::string& hostPath)
{
    return bytes != nullptr ? decoder.OpenMemory(bytes->data(), bytes->size()) : decoder.OpenFile(hostPath);
}

}  // namespace

PreparedSound::PreparedSound() = default;
PreparedSound::~PreparedSound() = default;

// A sample's decoding: the decoder, the frames it has made at the mixing
// rate, and the sound memory they take.
struct SampleDecodeJob : public CDecodeJob {
    std::unique_ptr<CMixRateReader> reader;
    std::shared_ptr<const std::vector<unsigned char>> bytes;  // what a memory source's decoder reads
    std::shared_ptr<CSoundMemory> memory;
    uint64_t charged = 0;            // sound memory taken; handed on with the frames
    int64_t maxSourceFrames = 0;     // FSOUND_SAMPLE_MAX_SECONDS at the source's rate
    int64_t statedSourceFrames = 0;  // 0: unknown
    // The result, once done.
    std::vector<int16_t> pcm;
    int error = FMOD_ERR_NONE;

    ~SampleDecodeJob() override
    {
        if (memory)
            memory->Release(charged);
    }

protected:
    void Work() override
    {
        try {
            Decode();
        } catch (const std::bad_alloc&) {
            Refuse();  // the machine has not the memory the sound needs
        }
    }

private:
    void Decode()
    {
        const int channels = reader->Channels();
        if (statedSourceFrames > 0)
            pcm.reserve(static_cast<size_t>(charged / sizeof(int16_t)));
        bool more = true;
        while (more && !Cancelled()) {
            more = reader->ReadBlock(pcm);
            if (reader->SourceFrames() > maxSourceFrames) {
                Refuse();
                return;
            }
            const uint64_t need = BytesOf(static_cast<int64_t>(pcm.size()) / channels, channels);
            if (need > charged) {
                // Longer than its header said, or of unknown length: the
                // sound memory is taken as the sound grows.
                if (!memory->Reserve(need - charged)) {
                    Refuse();
                    return;
                }
                charged = need;
            }
        }
        if (Cancelled()) {
            Drop();
            return;
        }
        const uint64_t held = BytesOf(static_cast<int64_t>(pcm.size()) / channels, channels);
        if (charged > held) {
            memory->Release(charged - held);
            charged = held;
        }
        if (pcm.capacity() > pcm.size() + pcm.size() / 8)
            pcm.shrink_to_fit();
        if (pcm.empty()) {
            Drop();
            error = FMOD_ERR_FILE_BAD;  // nothing came of it
        }
    }

    // A sound that will not play gives its memory back at once (not when
    // the last holder of the job lets go of it).
    void Drop()
    {
        std::vector<int16_t>().swap(pcm);
        memory->Release(charged);
        charged = 0;
    }
    void Refuse()
    {
        Drop();
        error = FMOD_ERR_MEMORY;
    }
};

// One decoded sound and every sample of it.
struct SampleSound {
    std::string key;
    std::shared_ptr<const std::vector<unsigned char>> bytes;  // a memory source, to tell two of one hash apart
    int channels = 1;
    int sourceRate = 0;
    int64_t statedSourceFrames = 0;
    std::shared_ptr<SampleDecodeJob> job;    // while decoding
    std::shared_ptr<const SoundData> data;  // once ready; null when it holds nothing to play
    int error = FMOD_ERR_NONE;              // why it holds nothing
    bool ready = false;
    std::shared_ptr<CSoundMemory> memory;
    uint64_t charged = 0;

    ~SampleSound()
    {
        if (job)
            job->Cancel();
        if (memory)
            memory->Release(charged);
    }
};

struct FSOUND_SAMPLE {
    std::shared_ptr<SampleSound> sound;
};

CSampleBank::CSampleBank(std::shared_ptr<CSoundMemory> memory, CDecodePool& pool)
    : m_memory(std::move(memory)), m_pool(pool)
{
}

CSampleBank::~CSampleBank()
{
    // What the samples hold goes with them (Clear would hand it on, and may
    // want memory to do so).
    for (FSOUND_SAMPLE* sample : m_samples)
        delete sample;
}

bool CSampleBank::Identify(const char* nameOrData, unsigned int mode, int offset, int length, SampleSource& source,
                           int& error)
{
    error = FMOD_ERR_FILE_BAD;
    if (nameOrData == nullptr || offset < 0)
        return false;
    if ((mode & FSOUND_LOADMEMORY) != 0) {
        if (length <= 0)
            return false;
        source.bytes = reinterpret_cast<const unsigned char*>(nameOrData) + offset;
        source.size = static_cast<size_t>(length);
        source.key = MemoryKey(source.bytes, source.size);
        return true;
    }
    return offset == 0 && ResolveHostPath(nameOrData, source.hostPath) && FileKey(source.hostPath, source.key);
}

std::unique_ptr<PreparedSound> CSampleBank::Prepare(const SampleSource& source, int mixRate, int& error)
{
    error = FMOD_ERR_FILE_BAD;
    std::unique_ptr<PreparedSound> prepared(new PreparedSound);
    prepared->key = source.key;
    prepared->hostPath = source.hostPath;
    prepared->mixRate = mixRate;
    if (source.bytes != nullptr) {
        // The caller may free its block once the load returns.
        prepared->bytes =
            std::make_shared<const std::vector<unsigned char>>(source.bytes, source.bytes + source.size);
    }
    prepared->decoder.reset(new CSoundDecoder);
    CSoundDecoder& decoder = *prepared->decoder;
    if (!OpenDecoder(decoder, prepared->bytes.get(), prepared->hostPath))
        return nullptr;
    // A header that states a longer sound than the library holds is refused
    // before anything is decoded; an unknown length is found out by the
    // decoding, which stops at the limit.
    if (decoder.Frames() > static_cast<sf_count_t>(decoder.Rate()) * FSOUND_SAMPLE_MAX_SECONDS) {
        error = FMOD_ERR_MEMORY;
        return nullptr;
    }
    // One short block proves that the source holds sound (a source without
    // sound fails the load); then the decoder starts over.
    std::vector<float> probe(static_cast<size_t>(SAMPLE_PROBE_FRAMES * decoder.Channels()));
    if (decoder.Read(probe.data(), SAMPLE_PROBE_FRAMES) <= 0)
        return nullptr;
    if (!decoder.Rewind() && !OpenDecoder(decoder, prepared->bytes.get(), prepared->hostPath))
        return nullptr;
    error = FMOD_ERR_NONE;
    return prepared;
}

std::shared_ptr<SampleSound> CSampleBank::Find(const SampleSource& source)
{
    auto range = m_sounds.equal_range(source.key);
    for (auto entry = range.first; entry != range.second; ++entry) {
        std::shared_ptr<SampleSound> sound = entry->second.lock();
        if (!sound)
            continue;
        if (source.bytes == nullptr ||
            (sound->bytes && sound->bytes->size() == source.size &&
             std::equal(source.bytes, source.bytes + source.size, sound->bytes->begin())))
            return sound;
    }
    return nullptr;
}

FSOUND_SAMPLE* CSampleBank::NewSample(std::shared_ptr<SampleSound> sound)
{
    FSOUND_SAMPLE* sample = new FSOUND_SAMPLE;
    sample->sound = std::move(sound);
    m_samples.insert(sample);
    return sample;
}

FSOUND_SAMPLE* CSampleBank::Share(const SampleSource& source)
{
    ForgetExpired(source.key);
    std::shared_ptr<SampleSound> sound = Find(source);
    return sound ? NewSample(std::move(sound)) : nullptr;
}

FSOUND_SAMPLE* CSampleBank::Add(std::unique_ptr<PreparedSound> prepared, int& error)
{
    error = FMOD_ERR_FILE_BAD;
    if (!prepared)
        return nullptr;
    auto job = std::make_shared<SampleDecodeJob>();
    job->memory = m_memory;
    job->bytes = prepared->bytes;
    job->maxSourceFrames = static_cast<int64_t>(prepared->decoder->Rate()) * FSOUND_SAMPLE_MAX_SECONDS;
    job->statedSourceFrames = prepared->decoder->Frames();
    job->reader.reset(new CMixRateReader(std::move(prepared->decoder), prepared->mixRate));
    const CMixRateReader& reader = *job->reader;
    if (job->statedSourceFrames > 0) {
        const uint64_t bytes = BytesOf(reader.MixFrames(job->statedSourceFrames), reader.Channels());
        if (!m_memory->Reserve(bytes)) {
            error = FMOD_ERR_MEMORY;
            return nullptr;
        }
        job->charged = bytes;
    }
    auto sound = std::make_shared<SampleSound>();
    sound->key = prepared->key;
    sound->bytes = prepared->bytes;
    sound->channels = reader.Channels();
    sound->sourceRate = reader.SourceRate();
    sound->statedSourceFrames = job->statedSourceFrames;
    sound->memory = m_memory;
    sound->job = job;
    ForgetExpired(sound->key);
    m_sounds.emplace(sound->key, sound);
    m_pool.Submit(job);
    error = FMOD_ERR_NONE;
    return NewSample(std::move(sound));
}

void CSampleBank::ForgetExpired(const std::string& key)
{
    auto range = m_sounds.equal_range(key);
    for (auto entry = range.first; entry != range.second;) {
        if (entry->second.expired())
            entry = m_sounds.erase(entry);
        else
            ++entry;
    }
}

std::shared_ptr<void> CSampleBank::Free(FSOUND_SAMPLE* sample)
{
    if (m_samples.erase(sample) == 0)
        return nullptr;
    // The table's entry goes with the next look at its key, once nothing
    // holds the sound.
    std::shared_ptr<void> held = std::move(sample->sound);
    delete sample;
    return held;
}

std::shared_ptr<const SoundData> CSampleBank::Ready(FSOUND_SAMPLE* sample, int& error,
                                                    std::shared_ptr<CDecodeJob>& pending,
                                                    std::shared_ptr<CDecodeJob>& finished)
{
    pending.reset();
    error = FMOD_ERR_FILE_BAD;
    if (!Owns(sample))
        return nullptr;
    SampleSound& sound = *sample->sound;
    if (!sound.ready) {
        if (!sound.job->Done()) {
            pending = sound.job;
            return nullptr;
        }
        // The decoding is over: its frames are installed (moved, not copied).
        SampleDecodeJob& done = *sound.job;
        sound.error = done.error;
        if (done.error == FMOD_ERR_NONE) {
            auto data = std::make_shared<SoundData>();
            data->channels = sound.channels;
            data->sourceRate = sound.sourceRate;
            data->sourceFrames = done.reader->SourceFrames();
            data->pcm = std::move(done.pcm);
            sound.data = std::move(data);
            sound.charged = done.charged;
            done.charged = 0;
        }
        sound.ready = true;
        finished = std::move(sound.job);
    }
    error = sound.data ? FMOD_ERR_NONE : sound.error;
    return sound.data;
}

bool CSampleBank::Describe(FSOUND_SAMPLE* sample, int& sourceRate, int64_t& sourceFrames) const
{
    if (!Owns(sample))
        return false;
    const SampleSound& sound = *sample->sound;
    sourceRate = sound.sourceRate;
    sourceFrames = sound.data ? sound.data->sourceFrames : sound.statedSourceFrames;
    return true;
}

std::shared_ptr<void> CSampleBank::Clear()
{
    auto held = std::make_shared<std::vector<std::shared_ptr<SampleSound>>>();
    for (FSOUND_SAMPLE* sample : m_samples) {
        held->push_back(std::move(sample->sound));
        delete sample;
    }
    m_samples.clear();
    m_sounds.clear();
    return held;
}
