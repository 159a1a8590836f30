// Textures whose contents a material draws at run time into a render target of the
// texture's own: over one quad (procedural textures) or over the six faces of a cube
// (procedural cubes). The contents are made when a draw first needs them in a view
// and the target goes back when no queued draw needs the texture any more.
#pragma once
#include "core/cHandle.h"
#include "render/eTexture.h"

class eMaterial;

// What both procedural kinds hold, read and compute alike. The two number their size
// modes differently; `Kind` is the common meaning.
struct eProceduralContent {
    enum Kind {
        kOwnSize,          // the texture's own size and formats
        kSourceSize,       // the source texture's size and formats
        kSourceSizeOwnFormats,
        kViewportSize,     // the main viewport shifted right (two-dimensional only)
        kInstanceOutput,   // the shared instance output target itself, never owned
        kNoSize,
    };

    cHandleT<eMaterial> material;
    unsigned int clearColor = 0;
    bool persistent = false;
    unsigned int clearFlags = 0;  // 0x1 colour, 0x2 depth
    int sizeMode = 0;
    int shift = 0;
    cHandleT<eTexture> source;
    eRenderSurface::eFormat colorFormat = eRenderSurface::kFormatBackBuffer;
    eRenderSurface::eFormat depthFormat = eRenderSurface::kFormatNone;
    eRenderTarget* target = nullptr;

    // The fields after the parent block, in either kind's layout (`cube`: no shift,
    // and the old single byte belongs to version 1 instead of 2).
    void Read(cReadBlock& block, unsigned int version, bool cube);
    // Everything but the target, which stays the source's.
    void CopyFrom(const eProceduralContent& other);
    // Every output is 0 first; then the size mode decides.
    void GetSizeFormat(eDrawContext& dc, Kind kind, int ownWidth, int ownHeight, int* width, int* height,
                       eRenderSurface::eFormat* colourFormat, eRenderSurface::eFormat* depthFormat) const;
    // Flags from the texture's wrap and filter modes; the instance output is taken,
    // anything else allocated (a cube with surface type 1). Null when it fails.
    void AllocateRenderTarget(const eTexture& texture, eDrawContext& dc, Kind kind, bool cube);
    // What FreeTexture and the destructor give back: the target, unless the
    // instance output (never ours) or, while `keep`, one that stays.
    void FreeTarget(Kind kind, bool keep);
    // Generation's common start: referenced, a material, not yet made when
    // persistent, a target, a template. The material, or null to stop.
    const eMaterial* Prepare(const eTexture& texture, eDrawContext& dc, Kind kind, bool cube);
};

class eProceduralTexture : public eTexture2D {
    cDECLARE_TYPE(eProceduralTexture)

    // Size modes as stored.
    enum eSizeMode : int {
        kSizeOwn = 0,
        kSizeSource = 1,
        kSizeViewport = 2,
        kSizeInstanceOutput = 3,
        kSizeSourceOwnFormats = 4,
    };

    explicit eProceduralTexture(cBase* owner = nullptr);
    // A target the texture still owns goes back to the render-target manager.
    ~eProceduralTexture() override;
    // Every field but the render target: a copy starts without one.
    void AssignCopy(const cBase* source) override;
    // Versions 1 to 6.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void GetSizeFormat(eDrawContext& dc, int* width, int* height, eRenderSurface::eFormat* colourFormat,
                       eRenderSurface::eFormat* depthFormat) const override;
    void Apply(eDrawContext& dc, int stage) const override;
    void FreeTexture() override;
    // Draws the material over the target (once per view at most, see GenerateTexture).
    void AllocTexture(eDrawContext& dc, const eCamera& camera) override;
    void AllocateRenderTarget(eDrawContext& dc);

    eProceduralContent::Kind GetSizeKind() const;
    const eProceduralContent& GetContent() const { return m_content; }
    eProceduralContent& GetContent() { return m_content; }
    eRenderTarget* GetRenderTarget() const { return m_content.target; }

private:
    eProceduralContent m_content;
};

class eProceduralCube : public eTextureCube {
    cDECLARE_TYPE(eProceduralCube)

    // Size modes as stored.
    enum eSizeMode : int {
        kSizeOwn = 0,
        kSizeSource = 1,
        kSizeInstanceOutput = 2,
        kSizeSourceOwnFormats = 3,
    };

    explicit eProceduralCube(cBase* owner = nullptr);
    ~eProceduralCube() override;
    void AssignCopy(const cBase* source) override;
    // Versions 1 to 6; the cube is as high as it is wide.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void GetSizeFormat(eDrawContext& dc, int* width, int* height, eRenderSurface::eFormat* colourFormat,
                       eRenderSurface::eFormat* depthFormat) const override;
    void Apply(eDrawContext& dc, int stage) const override;
    void FreeTexture() override;
    // Draws the material over the six faces, 5 down to 0, through a 90-degree camera.
    void AllocTexture(eDrawContext& dc, const eCamera& camera) override;
    void AllocateRenderTarget(eDrawContext& dc);

    eProceduralContent::Kind GetSizeKind() const;
    const eProceduralContent& GetContent() const { return m_content; }
    eProceduralContent& GetContent() { return m_content; }
    eRenderTarget* GetRenderTarget() const { return m_content.target; }

private:
    eProceduralContent m_content;
};
