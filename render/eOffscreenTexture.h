// Textures the scene is drawn into from elsewhere: a mirror plane's half-screen
// reflection (nothing renders it on this console, so it shows the default texture)
// and an off-screen texture, which adds a view of its own camera to the frame the
// first time a frame references it.
#pragma once
#include "math/mVec.h"
#include "render/eTexture.h"

class eReflectionTexture : public eTexture2D {
    cDECLARE_TYPE(eReflectionTexture)

    explicit eReflectionTexture(cBase* owner = nullptr);
    ~eReflectionTexture() override;
    // The plane; a copy starts without a render target.
    void AssignCopy(const cBase* source) override;
    // Version 3: the eTexture2D block, the plane's normal and offset.
    bool Read(cFile& file, cMemPool* pool) override;
    // Half the main viewport, the back buffer's format, no depth.
    void GetSizeFormat(eDrawContext& dc, int* width, int* height, eRenderSurface::eFormat* colourFormat,
                       eRenderSurface::eFormat* depthFormat) const override;
    // The target, unless there is none or it is being drawn into.
    void Apply(eDrawContext& dc, int stage) const override;
    void FreeTexture() override;
    // Nothing renders a reflection here.
    void AllocTexture(eDrawContext&, const eCamera&) override {}
    bool Ref(eDrawContext& dc) override;

    const mVec3& GetPlaneNormal() const { return m_planeNormal; }
    float GetPlaneOffset() const { return m_fPlaneOffset; }
    eRenderTarget* GetRenderTarget() const { return m_pRenderTarget; }

private:
    mVec3 m_planeNormal{0.0f, 0.0f, 1.0f};
    float m_fPlaneOffset = 0.0f;
    eRenderTarget* m_pRenderTarget = nullptr;
};

class eOffscreenTexture : public eTexture2D {
    cDECLARE_TYPE(eOffscreenTexture)

    explicit eOffscreenTexture(cBase* owner = nullptr);
    ~eOffscreenTexture() override;
    // The camera; a copy starts without a render target.
    void AssignCopy(const cBase* source) override;
    // Version 1: the eTexture2D block.
    bool Read(cFile& file, cMemPool* pool) override;
    // The own size limited to the frame buffer's, the back buffer's format and depth.
    void GetSizeFormat(eDrawContext& dc, int* width, int* height, eRenderSurface::eFormat* colourFormat,
                       eRenderSurface::eFormat* depthFormat) const override;
    // The target, unless there is none, it is being drawn into or it is the
    // context's current output.
    void Apply(eDrawContext& dc, int stage) const override;
    void FreeTexture() override;
    void AllocTexture(eDrawContext&, const eCamera&) override {}
    // The first reference of a frame adds the camera's view into a target of the
    // texture's own; true then (whether or not a view could be added).
    bool Ref(eDrawContext& dc) override;

    // The camera whose view the texture shows; set and cleared by its user.
    void SetCamera(const eCamera* camera) { m_pCamera = camera; }
    const eCamera* GetCamera() const { return m_pCamera; }
    eRenderTarget* GetRenderTarget() const { return m_pRenderTarget; }

private:
    const eCamera* m_pCamera = nullptr;
    eRenderTarget* m_pRenderTarget = nullptr;
};
