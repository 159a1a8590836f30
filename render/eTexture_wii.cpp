// Textures on the console: a texture map's images read into video memory as texture
// objects, and the stage set-up of every texture kind.
#include "render/eTexture.h"

#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "sdk/cache.h"
#include "sdk/gx.h"

// Turns the platform block of a texture map's file into texture objects in video memory, and sets
// up a drawing stage from them. PlatformRead checks the claimed sizes, allocates this record and
// its one or two images, and fills in the texture objects; GetTexObj and Apply read the record
// afterwards, and PlatformFree gives it back. A map without a record leaves the stage as it was,
// so a null m_pPlatformData is a normal state. Frame-buffer and instance textures hold no images
// here and bind a render target instead.
struct eTextureMap::ePlatformData {
    void* colourImage;
    void* alphaImage;
    GXTexObj texObj[2];  // colour, alpha
};

namespace {

// Both tables are indexed by eWrapMode: kWrapClampRepeat, 2, gives GX_CLAMP across and GX_REPEAT
// down. A new mode needs an entry in both and a wider range check in PlatformRead.
constexpr GXTexWrapMode kWrapS[4] = {GX_REPEAT, GX_CLAMP, GX_CLAMP, GX_REPEAT};
constexpr GXTexWrapMode kWrapT[4] = {GX_REPEAT, GX_CLAMP, GX_REPEAT, GX_CLAMP};

// The four compressed formats, and a value outside the enum, fall to GX_TF_CMPR.
GXTexFmt GraphicsFormat(eTexture::eFormat format) {
    switch (format) {
        case eTexture::kFormatColourAlpha: return GX_TF_RGBA8;
        case eTexture::kFormatIntensity:
        case eTexture::kFormatAlpha: return GX_TF_I8;
        default: return GX_TF_CMPR;
    }
}

// floor(log2(size)) + 1: the levels a chain down to one texel has.
int MaxLevels(int size) {
    // A size of 1024 is halved ten times and gives 11, which is kMaxLevels; 640 is halved nine
    // times and gives 10.
    int levels = 1;
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

}  // namespace

_GXTexObj* eTextureMap::GetTexObj(int i) const {
    if (!m_pPlatformData || i < 0 || i > 1) return nullptr;
    // A record may hold a colour image alone, so the image pointer decides and not the address of
    // the texture object, which exists either way.
    const void* image = i == 0 ? m_pPlatformData->colourImage : m_pPlatformData->alphaImage;
    return image ? &m_pPlatformData->texObj[i] : nullptr;
}

bool eTextureMap::PlatformRead(cReadBlock& outer, cMemPool* pool) {
    // No platform block at all (at most the padding to the next word): nothing to
    // draw, which is not an error.
    if (outer.GetBytesLeft() < 4) return true;
    cReadBlock block(*outer.GetFile());
    if (block.GetVersion() == 0) {
        block.Skip();
        return !block.IsDamaged();
    }
    bool present = false;
    block.Read(present);
    if (block.IsDamaged()) return false;
    if (!present) {
        block.Skip();
        return true;
    }
    unsigned int width = 0, height = 0, levels = 0, dataSize = 0;
    block.Read(width);
    block.Read(height);
    block.Read(levels);
    block.Read(dataSize);
    if (block.IsDamaged()) return false;

    // What the file claims is checked before anything is allocated: a size the
    // graphics processor takes, a level chain that fits it, and image bytes that lie
    // in the block and hold every level.
    if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize) return false;
    // The longer side sets the limit: a 256 by 64 image may have up to 9 levels.
    const int maxSide = static_cast<int>(width > height ? width : height);
    if (levels < 1 || levels > static_cast<unsigned int>(MaxLevels(maxSide))) return false;
    if (dataSize > block.GetBytesLeft()) return false;
    const bool twoImages = m_nFormat == kFormatCompressedWithAlphaImage;
    // Colour and alpha share the data equally, 65536 bytes making two images of 32768, so an odd
    // size cannot be split.
    if (twoImages && (dataSize & 1u)) return false;
    const unsigned int imageSize = twoImages ? dataSize / 2 : dataSize;
    const GXTexFmt gxFormat = GraphicsFormat(m_nFormat);
    // The narrowing casts lose nothing, since the checks above hold the sides to 1024 and the
    // levels to 11.
    const u32 needed = GXGetTexBufferSize(static_cast<u16>(width), static_cast<u16>(height), gxFormat,
                                          levels > 1 ? GX_TRUE : GX_FALSE, static_cast<u8>(levels));
    if (imageSize < needed) return false;

    void* value = nullptr;
    if (!pool || !pool->GetValue(eVideo::GetVideoPoolId(), &value) || !value) return false;
    cMemPool* video = static_cast<cMemPool*>(value);

    m_nWidth = static_cast<short>(width);
    m_nHeight = static_cast<short>(height);
    void* record = cMemPool::AllocFrom(video, sizeof(ePlatformData), alignof(ePlatformData), __FILE__, __LINE__);
    if (!record) return false;
    // Value-initialised, so alphaImage stays null for a format with one image; GetTexObj and the
    // cache store below test for that.
    m_pPlatformData = ::new (record) ePlatformData{};

    // A mode outside 0 to 3 becomes clamp, which keeps the index inside kWrapS and kWrapT.
    const int wrap = m_nWrapMode >= 0 && m_nWrapMode <= 3 ? m_nWrapMode : static_cast<int>(kWrapClamp);
    const bool linear = m_nFilterMode == kFilterLinear;
    const float maxLod = static_cast<float>(levels - 1);
    for (int i = 0; i < (twoImages ? 2 : 1); ++i) {
        // The graphics processor needs image data to start on a 32-byte boundary.
        void* image = cMemPool::AllocFrom(video, imageSize, 32, __FILE__, __LINE__);
        if (!image) return false;
        (i == 0 ? m_pPlatformData->colourImage : m_pPlatformData->alphaImage) = image;
        // The colour image lies first in the block and the alpha image straight after it.
        block.ReadRaw(static_cast<int>(imageSize), image);
        if (block.IsDamaged()) return false;
        GXTexObj* obj = &m_pPlatformData->texObj[i];
        GXInitTexObj(obj, image, static_cast<u16>(width), static_cast<u16>(height), gxFormat, kWrapS[wrap],
                     kWrapT[wrap], m_bMipMapped ? GX_TRUE : GX_FALSE);
        if (m_bMipMapped)
            GXInitTexObjLOD(obj, linear ? GX_LIN_MIP_LIN : GX_NEAR_MIP_LIN, linear ? GX_LINEAR : GX_NEAR, 0.0f,
                            maxLod, -1.0f, GX_FALSE, GX_TRUE, GX_ANISO_4);
        else
            GXInitTexObjLOD(obj, linear ? GX_LINEAR : GX_NEAR, linear ? GX_LINEAR : GX_NEAR, 0.0f, maxLod, 0.0f,
                            GX_FALSE, GX_FALSE, GX_ANISO_1);
    }
    // The graphics processor reads memory, not the processor's data cache, so image bytes still in
    // the cache are written back.
    DCStoreRangeNoSync(m_pPlatformData->colourImage, imageSize);
    if (m_pPlatformData->alphaImage) DCStoreRangeNoSync(m_pPlatformData->alphaImage, imageSize);
    block.Skip();
    return true;
}

void eTextureMap::PlatformFree() {
    if (!m_pPlatformData) return;
    // The images go before the record, which holds their addresses; the null left at the end makes
    // a second call do nothing.
    cMemPool::FreeToOwner(m_pPlatformData->colourImage);
    cMemPool::FreeToOwner(m_pPlatformData->alphaImage);
    m_pPlatformData->~ePlatformData();
    cMemPool::FreeToOwner(m_pPlatformData);
    m_pPlatformData = nullptr;
}

void eTextureMap::Apply(eDrawContext&, int stage) const {
    if (!m_pPlatformData || stage < 0 || stage >= eVideoPlatform::kNumStages) return;
    // Here the first image goes in the alpha place with no colour object. Otherwise both objects
    // are passed, the second null unless the map has an alpha image.
    if (m_nFormat == kFormatAlpha || eVideoPlatform::s_rstate.alphaAsColour[stage])
        eVideoPlatform::SetTevStages(stage, nullptr, GetTexObj(0), true, false);
    else
        eVideoPlatform::SetTevStages(stage, GetTexObj(0), GetTexObj(1), false, m_nFormat == kFormatColourAlpha);
}

void eFrameBufferTexture::Apply(eDrawContext& dc, int stage) const {
    if (m_pRenderTarget)
        m_pRenderTarget->Apply(dc, stage, 0, nullptr);
    else
        ApplyDefaultTexture(stage, false, false);
    // Clamped whatever m_nWrapMode says, unlike an instance texture, which passes its own mode.
    SetTextureState(stage, kWrapClamp, m_nFilterMode, kFilterTypeDefault, false, false);
}

void eInstanceTexture::Apply(eDrawContext& dc, int stage) const {
    if (eRenderTarget* target = GetSelectedTarget())
        target->Apply(dc, stage, 0, s_pViewport);
    else
        ApplyDefaultTexture(stage, false, false);
    SetTextureState(stage, m_nWrapMode, m_nFilterMode, kFilterTypeDefault, false, false);
}

void eTexture::ApplyDefaultTexture(int, bool, bool) {}

void eTexture::SetTextureState(int, int, int, int, bool, bool) {}
