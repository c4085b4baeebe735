// Resources of the stand-in: buffers and texture levels live in system
// memory on both backends; the GL backend mirrors texture level 0 in a GL
// texture, uploaded when the level is unlocked.
#include <cstring>  // Required for: memset

#include "platform/d3d8/core/StandInObjects.h"

UINT TextureFormatBytes(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
        return 2;
    default:
        return 0;
    }
}

CResourceLink::CResourceLink(CStandInDevice* device, D3DPOOL pool) : m_pool(pool), m_device(device)
{
    // Counts the object as live, apart from the others when it is in the default pool, and
    // registers it with its device; with a null device nothing is registered.
    CountLiveObject(1, pool == D3DPOOL_DEFAULT);
    if (m_device)
        m_device->RegisterResource(this);
}

CResourceLink::~CResourceLink()
{
    // Undoes the constructor's count. After Detach, m_device is null, so no unregister is
    // attempted.
    CountLiveObject(-1, m_pool == D3DPOOL_DEFAULT);
    if (m_device)
        m_device->UnregisterResource(this);
}

void CResourceLink::Detach()
{
    m_device = nullptr;
}

// Sets *out to null first, so every failure returns null bits.
HRESULT LockRange(std::vector<uint8_t>& data, UINT offset, UINT size, BYTE** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Checks the size against the bytes left after offset, by subtraction, so that offset plus
    // size cannot overflow. A size of 0 means the rest of the buffer: with 100 bytes, offset 100
    // and size 0 pass and point at the end.
    if (offset > data.size() || (size != 0 && size > data.size() - offset))
        return D3DERR_INVALIDCALL;
    *out = data.data() + offset;
    return D3D_OK;
}

bool DeviceKeepsCallLog(const CStandInDevice* device)
{
    return device && device->KeepsCallLog();
}

CStandInTexture::CStandInTexture(CStandInDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
                                 D3DFORMAT format, D3DPOOL pool)
    : TResource(device, pool), m_width(width), m_height(height), m_usage(usage), m_format(format)
{
    // Each level is allocated zeroed, from its halved dimensions. For 8x2 R5G6B5 with 4 levels:
    // 8x2, 4x1, 2x1 and 1x1, so 32, 8, 4 and 2 bytes.
    m_levels.resize(levels);
    for (UINT level = 0; level < levels; level++)
        m_levels[level].assign((size_t)LevelWidth(level) * LevelHeight(level) * TextureFormatBytes(format), 0);
    // Computed apart from m_levels in 64 bits. It is added to the device's counter here and taken
    // off by whichever of the destructor or Detach first runs with a device.
    m_cardBytes = CardBytes(width, height, levels, format);
    if (m_device)
        m_device->m_textureMemoryUsed += m_cardBytes;
}

CStandInTexture::~CStandInTexture()
{
    if (m_device) {
        m_device->BackendDeleteTexture(this);
        m_device->m_textureMemoryUsed -= m_cardBytes;
    }
}

void CStandInTexture::Detach()
{
    // Releases the backend texture and the memory accounting once. Clearing m_device afterwards
    // makes the destructor skip both.
    if (m_device) {
        m_device->BackendDeleteTexture(this);
        m_device->m_textureMemoryUsed -= m_cardBytes;
    }
    m_backendName = 0;
    CResourceLink::Detach();
}

uint64_t CStandInTexture::CardBytes(UINT width, UINT height, UINT levels, D3DFORMAT format)
{
    uint64_t bytes = 0;
    for (UINT level = 0; level < levels; level++) {
        // The level < 32 guard avoids shifting a 32-bit value by 32 or more, and sizes that shift
        // to 0 become 1. For example, width 5 at level 3 gives 1.
        const uint64_t w = level < 32 && (width >> level) ? width >> level : 1;
        const uint64_t h = level < 32 && (height >> level) ? height >> level : 1;
        bytes += w * h * TextureFormatBytes(format);
    }
    return bytes;
}

UINT CStandInTexture::LevelWidth(UINT level) const
{
    UINT w = level < 32 ? m_width >> level : 0;
    return w ? w : 1;
}

UINT CStandInTexture::LevelHeight(UINT level) const
{
    UINT h = level < 32 ? m_height >> level : 0;
    return h ? h : 1;
}

DWORD CStandInTexture::GetLevelCount()
{
    return (DWORD)m_levels.size();
}

HRESULT CStandInTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (!desc || level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    desc->Format = m_format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = m_usage;
    desc->Pool = m_pool;
    // Reports the level's stored byte count, which is 0 for unlisted formats.
    desc->Size = (UINT)m_levels[level].size();
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = LevelWidth(level);
    desc->Height = LevelHeight(level);
    return D3D_OK;
}

HRESULT CStandInTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    // A scripted success still cannot lock a level that does not exist or
    // hand bits to a missing rectangle.
    auto lock = [&]() -> HRESULT {
        if (!lockedRect || level >= m_levels.size())
            return D3DERR_INVALIDCALL;
        const UINT bytes = TextureFormatBytes(m_format);
        const UINT pitch = LevelWidth(level) * bytes;
        size_t offset = 0;
        if (rect) {
            // The rectangle must be non-empty and inside the level. The pitch stays the full level
            // row, and the offset points at the rectangle's top-left texel. For a 16-wide A8R8G8B8
            // level with left 2 and top 1, the pitch is 64 and the offset is 64 + 8 = 72.
            if (rect->left < 0 || rect->top < 0 || rect->right > (LONG)LevelWidth(level) ||
                rect->bottom > (LONG)LevelHeight(level) || rect->left >= rect->right || rect->top >= rect->bottom)
                return D3DERR_INVALIDCALL;
            offset = (size_t)rect->top * pitch + (size_t)rect->left * bytes;
        }
        lockedRect->Pitch = (INT)pitch;
        lockedRect->pBits = m_levels[level].data() + offset;
        return D3D_OK;
    };
    auto noBitsUnlessLocked = [lockedRect](HRESULT hr, D3D8Call&) {
        // Any result other than D3D_OK clears the caller's structure, so no bits are handed out on
        // failure.
        if (hr != D3D_OK && lockedRect) {
            lockedRect->Pitch = 0;
            lockedRect->pBits = nullptr;
        }
        return hr;
    };
    return RunRecordedCall(DeviceKeepsCallLog(m_device), MakeCall(D3D8_CALL_LOCK_TEXTURE, this, level, flags), lock,
                           noBitsUnlessLocked, SCRIPT_FAILURE_REPLACES_WORK);
}

// The upload is the unlock's own work: when it cannot be made the unlock
// fails, and the texels stay as they were in the backend.
HRESULT CStandInTexture::UnlockRect(UINT level)
{
    return RunRecordedCall(DeviceKeepsCallLog(m_device), MakeCall(D3D8_CALL_UNLOCK_TEXTURE, this, level),
                           [&]() -> HRESULT {
                               if (level >= m_levels.size())
                                   return D3DERR_INVALIDCALL;
                               // With no device, the unlock succeeds without uploading.
                               if (m_device)
                                   m_device->BackendUploadTexture(this, level);
                               return D3D_OK;
                           });
}

// GetDesc returns this description exactly as it was given here.
CStandInSurface::CStandInSurface(CStandInDevice* device, const D3DSURFACE_DESC& desc)
    : TResource(device, desc.Pool), m_desc(desc)
{
}

HRESULT CStandInSurface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
}
