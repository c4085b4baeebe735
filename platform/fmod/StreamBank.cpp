#include "platform/fmod/StreamBank.h"

#include "platform/fmod/Fmod.h"
#include "platform/fmod/SoundDecoder.h"
#include "platform/win32/Files.h"

struct FSOUND_STREAM {
    std::string hostPath;                 // file source, or empty
    const unsigned char* data = nullptr;  // memory source (the caller's block)
    size_t size = 0;
    // The decoder the open made, kept for the first play: a float source's
    // peak search, which reads it whole, then falls in the open.
    std::unique_ptr<CSoundDecoder> firstDecoder;
};

namespace {

// A scaled decoder at the start of a stream's source; null when it cannot
// be opened.
std::unique_ptr<CSoundDecoder> OpenStreamDecoder(const FSOUND_STREAM& stream)
{
    std::unique_ptr<CSoundDecoder> decoder(new CSoundDecoder);
    const bool opened = stream.data != nullptr ? decoder->OpenMemory(stream.data, stream.size)
                                               : decoder->OpenFile(stream.hostPath);
    if (!opened)
        decoder.reset();
    return decoder;
}

}  // namespace

CStreamBank::~CStreamBank()
{
    Clear();
}

FSOUND_STREAM* CStreamBank::Open(const char* nameOrData, unsigned int mode, int offset, int length)
{
    if (nameOrData == nullptr || offset < 0)
        return nullptr;
    FSOUND_STREAM stream;
    if ((mode & FSOUND_LOADMEMORY) != 0) {
        if (length <= 0)
            return nullptr;
        stream.data = reinterpret_cast<const unsigned char*>(nameOrData) + offset;
        stream.size = static_cast<size_t>(length);
    } else if (offset != 0 || !ResolveHostPath(nameOrData, stream.hostPath)) {
        return nullptr;
    }
    if (m_waitHook != nullptr)
        m_waitHook();
    std::unique_ptr<CSoundDecoder> decoder = OpenStreamDecoder(stream);
    if (!decoder)
        return nullptr;
    FSOUND_STREAM* made = new FSOUND_STREAM(std::move(stream));
    made->firstDecoder = std::move(decoder);
    m_streams.insert(made);
    return made;
}

std::unique_ptr<CSoundDecoder> CStreamBank::DecoderFor(FSOUND_STREAM* stream)
{
    if (!Owns(stream))
        return nullptr;
    if (stream->firstDecoder)
        return std::move(stream->firstDecoder);
    if (m_waitHook != nullptr)
        m_waitHook();
    return OpenStreamDecoder(*stream);
}

bool CStreamBank::Close(FSOUND_STREAM* stream)
{
    if (m_streams.erase(stream) == 0)
        return false;
    delete stream;
    return true;
}

void CStreamBank::Clear()
{
    for (FSOUND_STREAM* stream : m_streams)
        delete stream;
    m_streams.clear();
}
