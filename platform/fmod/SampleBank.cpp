#include "platform/fmod/SampleBank.h"

#include <sys/stat.h>  // Required for: fstat, the identity of a sound file
#include <unistd.h>    // Required for: close

#include <algorithm>  // Required for: std::min, std::max, std::equal
#include <cstring>    // Required for: memcpy
#include <system_error>

#include "platform/fmod/Fmod.h"
#include "platform/fmod/SoundDecoder.h"
#include "platform/win32/Files.h"

// A sample's decoding after its load: the decoder (on the sound's own copy
// of a memory source) and the frames it has produced.
struct SampleDecodeJob {
    std::shared_ptr<const std::vector<unsigned char>> bytes;  // a memory source, or null
    std::string hostPath;
    CSoundDecoder decoder;
    std::vector<short> pcm;
    sf_count_t maxFrames = 0;  // FSOUND_SAMPLE_MAX_SECONDS at the source's rate
    bool tooLong = false;      // the source went on past maxFrames
};

struct FSOUND_SAMPLE {
    std::shared_ptr<DecodedSound> sound;
};

namespace {

const sf_count_t SAMPLE_PROBE_FRAMES = 256;  // frames a load reads to see that the source holds sound
const sf_count_t DECODE_BLOCK_FRAMES = 16384;
const sf_count_t MAX_RESERVED_FRAMES = sf_count_t(1) << 23;  // about three minutes at 44.1 kHz

// Appends one block of a sample's sound; false when none came, or when the
// sound goes on past the longest sample (then tooLong is set and what was
// decoded is let go).
bool DecodeSampleBlock(SampleDecodeJob& job)
{
    const int channels = job.decoder.Channels();
    const sf_count_t have = static_cast<sf_count_t>(job.pcm.size()) / channels;
    if (have > job.maxFrames) {
        job.tooLong = true;
        std::vector<short>().swap(job.pcm);
        return false;
    }
    // One frame past the limit is read to see whether the sound goes on.
    const sf_count_t chunk = std::min<sf_count_t>(DECODE_BLOCK_FRAMES, job.maxFrames + 1 - have);
    // The stated length is a hint: a damaged header may claim billions of
    // frames, so at most a few minutes are reserved ahead and a longer
    // sound grows as it decodes.
    if (job.pcm.empty() && job.decoder.Frames() > 0)
        job.pcm.reserve(static_cast<size_t>(std::min<sf_count_t>(job.decoder.Frames(), MAX_RESERVED_FRAMES) * channels));
    const size_t used = job.pcm.size();
    job.pcm.resize(used + static_cast<size_t>(chunk * channels));
    const sf_count_t got = job.decoder.Read(job.pcm.data() + used, chunk);
    job.pcm.resize(used + static_cast<size_t>(std::max<sf_count_t>(got, 0) * channels));
    return got > 0;
}

bool OpenJobDecoder(SampleDecodeJob& job, bool scaled)
{
    return job.bytes ? job.decoder.OpenMemory(job.bytes->data(), job.bytes->size(), scaled)
                     : job.decoder.OpenFile(job.hostPath, scaled);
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

}  // namespace

CSampleBank::~CSampleBank()
{
    Clear();
}

std::shared_ptr<DecodedSound> CSampleBank::Find(const std::string& key, const unsigned char* bytes, size_t size)
{
    auto range = m_sounds.equal_range(key);
    for (auto entry = range.first; entry != range.second; ++entry) {
        std::shared_ptr<DecodedSound> sound = entry->second.lock();
        if (!sound)
            continue;
        if (bytes == nullptr ||
            (sound->bytes && sound->bytes->size() == size && std::equal(bytes, bytes + size, sound->bytes->begin())))
            return sound;
    }
    return nullptr;
}

std::shared_ptr<DecodedSound> CSampleBank::Start(const char* nameOrData, unsigned int mode, int offset, int length,
                                                 const std::string& key, int& error)
{
    auto sound = std::make_shared<DecodedSound>();
    sound->key = key;
    auto job = std::make_shared<SampleDecodeJob>();
    if ((mode & FSOUND_LOADMEMORY) != 0) {
        // The caller may free its block once the load returns.
        const unsigned char* from = reinterpret_cast<const unsigned char*>(nameOrData) + offset;
        sound->bytes = std::make_shared<const std::vector<unsigned char>>(from, from + length);
        job->bytes = sound->bytes;
    } else if (!ResolveHostPath(nameOrData, job->hostPath)) {
        error = FMOD_ERR_FILE_BAD;
        return nullptr;
    }
    // Finding a float source's peak for its scaling decodes the whole
    // source, so that runs on the thread with the rest. Here one short block,
    // read unscaled and thrown away, proves that the source holds sound (a
    // source without sound still fails the load); then the decoder starts
    // over, as the peak search leaves it anyway.
    error = FMOD_ERR_FILE_BAD;
    if (!OpenJobDecoder(*job, false))
        return nullptr;
    // A header that states a longer sound than the library holds is refused
    // before anything is decoded; an unknown length is found out by the
    // decoding, which stops at the limit.
    job->maxFrames = static_cast<sf_count_t>(job->decoder.Rate()) * FSOUND_SAMPLE_MAX_SECONDS;
    if (job->decoder.Frames() > job->maxFrames) {
        error = FMOD_ERR_MEMORY;
        return nullptr;
    }
    std::vector<short> probe(static_cast<size_t>(SAMPLE_PROBE_FRAMES * job->decoder.Channels()));
    if (job->decoder.Read(probe.data(), SAMPLE_PROBE_FRAMES) <= 0)
        return nullptr;
    const bool scaleLater = job->decoder.Rewind();
    if (!scaleLater) {
        // A source that cannot go back is opened again and scaled here.
        if (!OpenJobDecoder(*job, true) || !DecodeSampleBlock(*job))
            return nullptr;
    }
    sound->channels = job->decoder.Channels();
    sound->rate = job->decoder.Rate();
    sound->job = job;
    auto decode = [job, scaleLater] {
        if (scaleLater)
            job->decoder.ScaleFloatReads();
        while (DecodeSampleBlock(*job)) {
        }
    };
    if (!m_deferred) {
        try {
            sound->decoding = std::async(std::launch::async, decode);
        } catch (const std::system_error&) {
            // No thread to be had: the sound is decoded when first needed.
        }
    }
    if (!sound->decoding.valid())
        sound->decoding = std::async(std::launch::deferred, decode);
    error = FMOD_ERR_NONE;
    return sound;
}

FSOUND_SAMPLE* CSampleBank::Load(const char* nameOrData, unsigned int mode, int offset, int length, int& error)
{
    error = FMOD_ERR_FILE_BAD;
    if (nameOrData == nullptr || offset < 0)
        return nullptr;
    const bool inMemory = (mode & FSOUND_LOADMEMORY) != 0;
    std::string key;
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    if (inMemory) {
        if (length <= 0)
            return nullptr;
        bytes = reinterpret_cast<const unsigned char*>(nameOrData) + offset;
        size = static_cast<size_t>(length);
        key = MemoryKey(bytes, size);
    } else {
        std::string hostPath;
        if (offset != 0 || !ResolveHostPath(nameOrData, hostPath) || !FileKey(hostPath, key))
            return nullptr;
    }
    std::shared_ptr<DecodedSound> sound = Find(key, bytes, size);
    if (!sound) {
        ForgetExpired(key);
        sound = Start(nameOrData, mode, offset, length, key, error);
        if (!sound)
            return nullptr;
        m_sounds.emplace(key, sound);
    }
    FSOUND_SAMPLE* sample = new FSOUND_SAMPLE;
    sample->sound = std::move(sound);
    m_samples.insert(sample);
    error = FMOD_ERR_NONE;
    return sample;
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

bool CSampleBank::Free(FSOUND_SAMPLE* sample)
{
    if (m_samples.erase(sample) == 0)
        return false;
    const std::string key = sample->sound->key;
    delete sample;
    ForgetExpired(key);
    return true;
}

std::shared_ptr<DecodedSound> CSampleBank::SoundOf(FSOUND_SAMPLE* sample) const
{
    return Owns(sample) ? sample->sound : nullptr;
}

std::shared_ptr<DecodedSound> CSampleBank::Finish(FSOUND_SAMPLE* sample, std::unique_lock<std::mutex>& lock,
                                                  bool& alive, int& error)
{
    alive = true;
    error = FMOD_ERR_FILE_BAD;
    std::shared_ptr<DecodedSound> sound = SoundOf(sample);
    if (!sound) {
        alive = false;
        return nullptr;
    }
    if (sound->job && sound->decoding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (m_waitHook != nullptr)
            m_waitHook();
        std::shared_future<void> decoding = sound->decoding;
        lock.unlock();
        decoding.wait();
        lock.lock();
        alive = Owns(sample);
        if (!alive)
            return nullptr;
    }
    if (sound->job) {
        // Another wait may have taken the job in while the lock was let go.
        std::shared_ptr<SampleDecodeJob> job = std::move(sound->job);
        if (job->tooLong)
            sound->refused = true;
        else
            sound->pcm = std::move(job->pcm);
        sound->failed = !sound->refused && sound->pcm.empty();
        sound->ready = true;
    }
    if (sound->refused) {
        error = FMOD_ERR_MEMORY;
        return nullptr;
    }
    if (sound->failed)
        return nullptr;
    error = FMOD_ERR_NONE;
    return sound;
}

void CSampleBank::Clear()
{
    for (FSOUND_SAMPLE* sample : m_samples)
        delete sample;
    m_samples.clear();
    m_sounds.clear();
}

size_t CSampleBank::SoundsHeld()
{
    size_t held = 0;
    for (auto& entry : m_sounds)
        held += entry.second.expired() ? 0 : 1;
    return held;
}
