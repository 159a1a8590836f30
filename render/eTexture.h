// Textures: the root of every texture asset with its reference count and the
// once-per-view generation of run-time contents, and the kinds whose contents come
// from data or from the frame (texture maps with their image data, cube maps,
// frame-buffer and instance textures), the internal-texture record and the group.
#pragma once
#include "core/cArray.h"
#include "core/cGroup.h"
#include "core/cName.h"
#include "core/cObject.h"
#include "render/eRenderTarget.h"

class eCamera;
class eDrawContext;
class cReadBlock;
struct mBasis;
struct mVec3;
struct _GXTexObj;

class eTexture : public cObject {
    cDECLARE_TYPE(eTexture)

    enum eWrapMode : signed char {
        kWrapRepeat = 0,
        kWrapClamp = 1,
        kWrapClampRepeat = 2,  // clamp across, repeat down
        kWrapRepeatClamp = 3,
    };
    // 1 is linear filtering; any other value nearest-texel.
    enum eFilterMode : signed char {
        kFilterNearest = 0,
        kFilterLinear = 1,
    };
    enum eFilterType : int {
        kFilterTypeDefault = 0,
    };
    enum eFormat : int {
        kFormatCompressed = 0,
        kFormatCompressedWithAlphaImage = 1,  // a colour image, then an alpha image of the same size
        kFormatCompressed2 = 2,
        kFormatColourAlpha = 3,  // 32-bit colour with its own alpha
        kFormatIntensity = 4,
        kFormatAlpha = 5,  // 8-bit intensity used as alpha only
        kFormatCompressed6 = 6,
        kNumFormats = 7,
    };
    enum eStateFlags : unsigned char {
        kProcedural = 0x02,
        kGenerated = 0x04,
        kRegeneratePerView = 0x08,
        kViewRequested = 0x10,
    };

    explicit eTexture(cBase* owner = nullptr) : cObject(owner) {}
    ~eTexture() override;
    void AssignCopy(const cBase* source) override;
    // Version 3: the cObject block, wrap and filter modes, width and height.
    bool Read(cFile& file, cMemPool* pool) override;

    // Each output that is not null gets the size, the colour format and the depth
    // format (render-surface formats).
    virtual void GetSizeFormat(eDrawContext& dc, int* width, int* height, eRenderSurface::eFormat* colourFormat,
                               eRenderSurface::eFormat* depthFormat) const = 0;
    // Binds the texture to stage 0, 1 or 2.
    virtual void Apply(eDrawContext& dc, int stage) const = 0;
    // What run-time contents need; nothing for the kinds made from data.
    virtual void FreeTexture() {}
    virtual void AllocTexture(eDrawContext&, const eCamera&) {}
    // True when this was the first reference. Queued draws reference their textures
    // through the first form, which kinds with work of their own at the first
    // reference override; the second only counts.
    virtual bool Ref(eDrawContext& dc);
    bool Ref();
    // True when no reference is left; the last one releases the contents.
    virtual bool Unref();

    void ReleaseTexture();
    // Makes the contents exist for the draw context's current view: once, or once
    // per view for a texture marked so.
    void GenerateTexture(eDrawContext& dc, const eCamera& camera);
    bool IsProcedural() const { return (m_nStateFlags & kProcedural) != 0; }

    // Platform hooks for a stage with no texture of its own: the neutral default
    // texture and the stage's sampler state. Nothing on the console, whose sampler
    // state lives in the texture objects.
    static void ApplyDefaultTexture(int stage, bool cube, bool twoDimensional);
    static void SetTextureState(int stage, int wrapMode, int filterMode, int filterType, bool a, bool b);

    int GetWrapMode() const { return m_nWrapMode; }
    int GetFilterMode() const { return m_nFilterMode; }
    unsigned int GetStateFlags() const { return m_nStateFlags; }
    int GetRefCount() const { return m_nRefCount; }
    const void* GetGeneratedView() const { return m_pGeneratedView; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    void SetSize(int width, int height) {
        m_nWidth = static_cast<short>(width);
        m_nHeight = static_cast<short>(height);
    }

protected:
    signed char m_nWrapMode = kWrapClamp;
    signed char m_nFilterMode = kFilterLinear;
    unsigned char m_nStateFlags = 0;
    int m_nRefCount = 0;
    const void* m_pGeneratedView = nullptr;  // the primary cull the contents were made for
    short m_nWidth = 0;
    short m_nHeight = 0;
};

class eTexture2D : public eTexture {
    cDECLARE_TYPE(eTexture2D)

    explicit eTexture2D(cBase* owner = nullptr) : eTexture(owner) {}
    // Version 1: the eTexture block.
    bool Read(cFile& file, cMemPool* pool) override;
};

class eTextureCube : public eTexture {
    cDECLARE_TYPE(eTextureCube)

    explicit eTextureCube(cBase* owner = nullptr) : eTexture(owner) {}
    // Version 1: the eTexture block; a cube is as high as it is wide.
    bool Read(cFile& file, cMemPool* pool) override;
    // The camera frame for drawing face 0 to 5: the identity and the origin here.
    static void GetFaceBasis(int face, mBasis* basis, mVec3* position, int size);
};

// A texture whose images are read from its own file into video memory, held as
// texture objects: a colour image and, for format 1, an alpha image.
class eTextureMap : public eTexture2D {
    cDECLARE_TYPE(eTextureMap)

    // The graphics processor's limits on what a file may ask for.
    static constexpr int kMaxSize = 1024;
    static constexpr int kMaxLevels = 11;

    // The images' memory and a texture object for each (colour, alpha).
    struct ePlatformData;

    explicit eTextureMap(cBase* owner = nullptr) : eTexture2D(owner) {}
    ~eTextureMap() override;
    // The eTexture fields, the format and the three flags; not the level names nor
    // the images.
    void AssignCopy(const cBase* source) override;
    // Versions 4 to 7, then the platform block.
    bool Read(cFile& file, cMemPool* pool) override;
    // Level names are kept only for a named, mip-mapped map.
    void Reset(cMemPool* pool, bool) override;
    // The source image files: the map's own and each level's.
    void GetExternalDependencies(cVector<cFilename>& files) const override;
    void GetSizeFormat(eDrawContext& dc, int* width, int* height, eRenderSurface::eFormat* colourFormat,
                       eRenderSurface::eFormat* depthFormat) const override;
    void Apply(eDrawContext& dc, int stage) const override;

    eFormat GetFormat() const { return m_nFormat; }
    bool IsMipMapped() const { return m_bMipMapped; }
    bool AreLevelNamesInUse() const { return m_bLevelNamesInUse; }
    bool GetFurtherFlag() const { return m_bFurtherFlag; }
    const cArray<cName>& GetLevelNames() const { return m_levelNames; }
    void SetLevelNamesInUse(bool on) { m_bLevelNamesInUse = on; }
    void SetMipMapped(bool on) { m_bMipMapped = on; }
    const ePlatformData* GetPlatformData() const { return m_pPlatformData; }
    // The colour (0) or alpha (1) texture object; null without that image.
    _GXTexObj* GetTexObj(int i) const;

private:
    // The platform block: the images into the video pool of `pool`. False for a
    // block that does not hold what it claims or with nowhere to put it.
    bool PlatformRead(cReadBlock& outer, cMemPool* pool);
    void PlatformFree();

    eFormat m_nFormat = kFormatCompressed;
    bool m_bMipMapped = true;
    bool m_bLevelNamesInUse = false;
    bool m_bFurtherFlag = false;
    cArray<cName> m_levelNames;
    ePlatformData* m_pPlatformData = nullptr;
};

class eCubeMap : public eTextureCube {
    cDECLARE_TYPE(eCubeMap)

    explicit eCubeMap(cBase* owner = nullptr) : eTextureCube(owner) {}
    void AssignCopy(const cBase* source) override;
    // Version 1, then a platform block with nothing in it here.
    bool Read(cFile& file, cMemPool* pool) override;
    void GetExternalDependencies(cVector<cFilename>& files) const override;
    void GetSizeFormat(eDrawContext& dc, int* width, int* height, eRenderSurface::eFormat* colourFormat,
                       eRenderSurface::eFormat* depthFormat) const override;
    // Cube maps are not drawn on this console.
    void Apply(eDrawContext&, int) const override {}

    eFormat GetFormat() const { return m_nFormat; }
    bool IsMipMapped() const { return m_bMipMapped; }

private:
    eFormat m_nFormat = kFormatCompressed;
    bool m_bMipMapped = true;
};

// The frame as a texture, made again for every view.
class eFrameBufferTexture : public eTexture2D {
    cDECLARE_TYPE(eFrameBufferTexture)

    explicit eFrameBufferTexture(cBase* owner = nullptr);
    void AssignCopy(const cBase* source) override;
    // Version 4: the eTexture2D block.
    bool Read(cFile& file, cMemPool* pool) override;
    // The main viewport's size.
    void GetSizeFormat(eDrawContext& dc, int* width, int* height, eRenderSurface::eFormat* colourFormat,
                       eRenderSurface::eFormat* depthFormat) const override;
    void Apply(eDrawContext& dc, int stage) const override;

    eRenderTarget* m_pRenderTarget = nullptr;  // nothing sets it on this console
};

// What a renderer pass reads or writes, as a texture: the shared instance input
// (selector 0) or output (1).
class eInstanceTexture : public eTexture {
    cDECLARE_TYPE(eInstanceTexture)

    explicit eInstanceTexture(cBase* owner = nullptr);
    void AssignCopy(const cBase* source) override;
    // Version 1: the eTexture block and the selector.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // The selected target's size and the formats of its colour and depth surfaces;
    // all 0 without one.
    void GetSizeFormat(eDrawContext& dc, int* width, int* height, eRenderSurface::eFormat* colourFormat,
                       eRenderSurface::eFormat* depthFormat) const override;
    void Apply(eDrawContext& dc, int stage) const override;

    static void SetInstanceInput(eRenderTarget* target, const eViewport* viewport);
    static void SetInstanceOutput(eRenderTarget* target, const eViewport* viewport);

    int GetSelector() const { return m_nSelector; }
    void SetSelector(int selector) { m_nSelector = selector; }
    eRenderTarget* GetSelectedTarget() const;

    static eRenderTarget* s_pInstanceInput;
    static eRenderTarget* s_pInstanceOutput;
    static const eViewport* s_pViewport;

private:
    int m_nSelector = 0;
};

// A plain record of a texture's description that data may carry.
class eInternalTexture : public cBase {
    cDECLARE_TYPE(eInternalTexture)

    explicit eInternalTexture(cBase* owner = nullptr) : cBase(owner) {}
    void AssignCopy(const cBase* source) override;
    // Versions 1 and 2.
    bool Read(cFile& file, cMemPool* pool) override;

    int m_nWidth = 0;
    int m_nHeight = 0;
    eTexture::eFormat m_nFormat = eTexture::kFormatColourAlpha;
    int m_nCount = 1;
};

class eTextureGroup : public cGroupT<eTexture> {
    cDECLARE_TYPE(eTextureGroup)

    explicit eTextureGroup(cBase* owner) : cGroupT<eTexture>(owner) {}
};
