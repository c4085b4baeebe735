// CStreamBank: the sound library stand-in's streams. A stream remembers
// where its bytes come from (a file, or the caller's memory block, which
// must outlive it) and is decoded anew by every play, while it plays. The
// open readies the first play's decoder, so that a caller who times its play
// (music started right after a clock's reset) opens the stream before.
//
// Opening a source happens without the mixer's lock (Prepare, OpenDecoder);
// the bank's table is kept with it.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

class CSoundDecoder;
class CStreamSource;
struct FSOUND_STREAM;

// Owns a stream outside the bank's table (FSOUND_STREAM is the bank's own).
struct StreamDeleter {
    void operator()(FSOUND_STREAM* stream) const;
};
using StreamPtr = std::unique_ptr<FSOUND_STREAM, StreamDeleter>;

// Where a stream's bytes are: copied out of the stream to open a decoder
// without the lock.
struct StreamOrigin {
    std::string hostPath;                 // a file, or empty
    const unsigned char* data = nullptr;  // a memory source (the caller's block)
    size_t size = 0;
};

class CStreamBank {
public:
    CStreamBank() = default;
    ~CStreamBank();
    CStreamBank(const CStreamBank&) = delete;
    CStreamBank& operator=(const CStreamBank&) = delete;

    // Without the lock: a stream on the source, its first decoder open; null
    // when the source cannot be opened as a sound.
    static StreamPtr Prepare(const char* nameOrData, unsigned int mode, int offset, int length);
    // Without the lock: a decoder at the start of the source; null when it
    // cannot be opened.
    static std::unique_ptr<CSoundDecoder> OpenDecoder(const StreamOrigin& origin);

    FSOUND_STREAM* Add(StreamPtr stream);
    bool Owns(FSOUND_STREAM* stream) const { return m_streams.count(stream) != 0; }
    // The open's decoder for the first play (null after it), and the origin
    // for the later ones.
    std::unique_ptr<CSoundDecoder> TakeFirstDecoder(FSOUND_STREAM* stream);
    StreamOrigin OriginOf(FSOUND_STREAM* stream) const;
    // A play's queue, so that stopping the stream can let go of it.
    void NotePlay(FSOUND_STREAM* stream, const std::shared_ptr<CStreamSource>& source);
    // The plays of the stream that may still be fed, forgotten here: the
    // caller detaches them without the lock.
    std::vector<std::shared_ptr<CStreamSource>> TakePlays(FSOUND_STREAM* stream);
    // Forgets the stream; handed back to be deleted once its plays are
    // detached.
    StreamPtr Remove(FSOUND_STREAM* stream);
    // Every stream the bank holds.
    std::vector<FSOUND_STREAM*> List() const;

private:
    std::set<FSOUND_STREAM*> m_streams;
};
