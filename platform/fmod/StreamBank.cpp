/*
 * Keeps the set of open streams, each with where its bytes come from, a decoder opened ahead for
 * its first play, and weak references to its plays' sources. Prepare and OpenDecoder are static
 * and touch no table, so the slow opening can run outside the mixer's lock before Add installs the
 * result. Later plays reopen from OriginOf. TakePlays and Remove hand back what the caller
 * detaches and deletes once the lock is let go. A pointer not in the table gets null, an empty
 * origin or nothing.
 */
#include "platform/fmod/StreamBank.h"

#include "platform/fmod/Fmod.h"
#include "platform/fmod/SoundDecoder.h"
#include "platform/fmod/StreamSource.h"
#include "platform/win32/Files.h"

struct FSOUND_STREAM {
    StreamOrigin origin;
    // The decoder the open made, kept for the first play.
    std::unique_ptr<CSoundDecoder> firstDecoder;
    // Weak, so a finished play is not kept alive by its stream.
    std::vector<std::weak_ptr<CStreamSource>> plays;
};

void StreamDeleter::operator()(FSOUND_STREAM* stream) const
{
    delete stream;
}

CStreamBank::~CStreamBank()
{
    // Whoever held the lock last has already detached the plays.
    for (FSOUND_STREAM* stream : m_streams)
        delete stream;
}

std::unique_ptr<CSoundDecoder> CStreamBank::OpenDecoder(const StreamOrigin& origin)
{
    std::unique_ptr<CSoundDecoder> decoder(new CSoundDecoder);
    // A non-null data pointer picks the memory source; otherwise the resolved host path is opened.
    const bool opened =
        origin.data != nullptr ? decoder->OpenMemory(origin.data, origin.size) : decoder->OpenFile(origin.hostPath);
    if (!opened)
        decoder.reset();
    return decoder;
}

StreamPtr CStreamBank::Prepare(const char* nameOrData, unsigned int mode, int offset, int length)
{
    if (nameOrData == nullptr || offset < 0)
        return nullptr;
    StreamPtr stream(new FSOUND_STREAM);
    if ((mode & FSOUND_LOADMEMORY) != 0) {
        if (length <= 0)
            return nullptr;
        // The offset moves the pointer: offset 16 with length 1000 reads bytes 16 to 1015 of the
        // caller's block.
        stream->origin.data = reinterpret_cast<const unsigned char*>(nameOrData) + offset;
        stream->origin.size = static_cast<size_t>(length);
    } else if (offset != 0 || !ResolveHostPath(nameOrData, stream->origin.hostPath)) {
        return nullptr;
    }
    stream->firstDecoder = OpenDecoder(stream->origin);
    if (!stream->firstDecoder)
        return nullptr;
    return stream;
}

FSOUND_STREAM* CStreamBank::Add(StreamPtr stream)
{
    FSOUND_STREAM* added = stream.release();
    m_streams.insert(added);
    return added;
}

std::unique_ptr<CSoundDecoder> CStreamBank::TakeFirstDecoder(FSOUND_STREAM* stream)
{
    // The move leaves the field null, so later plays get null here and reopen from the origin.
    return Owns(stream) ? std::move(stream->firstDecoder) : nullptr;
}

StreamOrigin CStreamBank::OriginOf(FSOUND_STREAM* stream) const
{
    return Owns(stream) ? stream->origin : StreamOrigin();
}

void CStreamBank::NotePlay(FSOUND_STREAM* stream, const std::shared_ptr<CStreamSource>& source)
{
    if (!Owns(stream))
        return;
    // Plays that have gone are forgotten as new ones come.
    auto& plays = stream->plays;
    for (size_t i = 0; i < plays.size();) {
        // The last entry is moved in and i stays, so the moved entry is checked too; order is not
        // kept.
        if (plays[i].expired()) {
            plays[i] = plays.back();
            plays.pop_back();
        } else {
            ++i;
        }
    }
    plays.push_back(source);
}

std::vector<std::shared_ptr<CStreamSource>> CStreamBank::TakePlays(FSOUND_STREAM* stream)
{
    std::vector<std::shared_ptr<CStreamSource>> plays;
    if (!Owns(stream))
        return plays;
    for (const std::weak_ptr<CStreamSource>& play : stream->plays)
        if (std::shared_ptr<CStreamSource> source = play.lock())
            plays.push_back(std::move(source));
    stream->plays.clear();
    return plays;
}

StreamPtr CStreamBank::Remove(FSOUND_STREAM* stream)
{
    if (m_streams.erase(stream) == 0)
        return nullptr;
    // A stream not held, such as one already removed, yields null.
    return StreamPtr(stream);
}

std::vector<FSOUND_STREAM*> CStreamBank::List() const
{
    return std::vector<FSOUND_STREAM*>(m_streams.begin(), m_streams.end());
}
