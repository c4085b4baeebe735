// CStreamBank: the sound library stand-in's streams. A stream remembers
// where its bytes come from (a file, or the caller's memory block, which
// must outlive it) and is decoded anew by every play, while it plays.
// The open readies the first play's decoder, so that a caller who times
// its play (music started right after a clock's reset) opens it before.
//
// Every call is made with the mixer's lock held.
#pragma once
#include <memory>
#include <set>
#include <string>

class CSoundDecoder;
struct FSOUND_STREAM;

class CStreamBank {
public:
    CStreamBank() = default;
    ~CStreamBank();
    CStreamBank(const CStreamBank&) = delete;
    CStreamBank& operator=(const CStreamBank&) = delete;

    // Null when the source cannot be opened as a sound.
    FSOUND_STREAM* Open(const char* nameOrData, unsigned int mode, int offset, int length);
    // False when the stream is not the bank's.
    bool Close(FSOUND_STREAM* stream);
    bool Owns(FSOUND_STREAM* stream) const { return m_streams.count(stream) != 0; }
    // A decoder at the start of the stream's source, for one play; null when
    // it cannot be opened.
    std::unique_ptr<CSoundDecoder> DecoderFor(FSOUND_STREAM* stream);
    void Clear();

    // Runs where a call must open a decoder before it can go on.
    void SetDecodeWaitHook(void (*hook)()) { m_waitHook = hook; }

private:
    std::set<FSOUND_STREAM*> m_streams;
    void (*m_waitHook)() = nullptr;
};
