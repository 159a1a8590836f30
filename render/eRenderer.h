// Renderers: how one view is drawn. A renderer names the surfaces it needs, the
// render buffers (targets) made of them, and an ordered list of render entries that
// each draw one step of the frame into one buffer. The draw context opens the
// renderer for a view (Begin), walks its entries handing each render bin the info
// group culling filled for it, and closes the renderer (End).
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "render/eRenderBuffer.h"
#include "render/eRenderEntry.h"

class eRendererLightSet;

class eRenderer : public cObject {
    cDECLARE_TYPE(eRenderer)

    // Fixed tables: data beyond them fails the read.
    static constexpr int kMaxSurfaces = 32;
    static constexpr int kMaxBuffers = 8;
    static constexpr int kMaxBins = eDrawContext::kMaxGroupsPerView;
    static constexpr int kNumSlots = eRenderBufferSurface::kNumSlots;

    explicit eRenderer(cBase* owner);
    ~eRenderer() override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // Versions 1 to 12, with every reference older versions held read and dropped.
    // More than 32 surfaces, 8 buffers or 16 render bins, or a surface slot the
    // table does not have, fail the read.
    bool Read(cFile& file, cMemPool* pool) override;

    // The full render size and its surfaces; called when the renderer becomes the
    // current one. False when a full-size surface cannot be had (always, here, for
    // a renderer with a back or depth buffer or a formatted surface).
    bool Initialize(int width, int height);
    void Uninitialize();
    void SetMaxWidthHeight(int width, int height) {
        m_nMaxWidth = width;
        m_nMaxHeight = height;
    }
    int GetMaxWidth() const { return m_nMaxWidth; }
    int GetMaxHeight() const { return m_nMaxHeight; }

    // Open and close the renderer around one view's entries. Begin takes the view's
    // surfaces and makes a target for each buffer; false when a surface or a target
    // cannot be had. End gives everything back.
    bool Begin(eDrawContext& dc, eRenderTarget* target, int face, const eViewport& viewport);
    void End(eDrawContext& dc, eRenderTarget* target, int face, const eViewport& viewport);
    int GetCurrentFace() const { return m_nCurrentFace; }
    const eViewport& GetCurrentViewport() const { return m_currentViewport; }

    // Entry i of the table for each surface description (null ones skipped); false
    // at the first surface that cannot be had.
    bool AllocateSurfaces(bool reuse, eRenderSurface** table, eRenderTarget* target, const eViewport& viewport);
    // Gives back the ordinary surfaces (unless reused) and clears the table; answers
    // the number of descriptions.
    int FreeSurfaces(bool reuse, eRenderSurface** table, eRenderTarget* target, const eViewport& viewport);

    // Lookups by key: keys are plain numbers and a null entry never matches.
    int GetRenderBufferSurfaceIndex(unsigned int key) const;
    int GetRenderBufferIndex(unsigned int key) const;
    eRenderSurface* GetRenderSurface(unsigned int key) const;
    eRenderBuffer* GetRenderBuffer(unsigned int key) const;
    // Between Begin and End.
    eRenderTarget* GetBufferTarget(int i) const { return i >= 0 && i < kMaxBuffers ? m_bufferTargets[i] : nullptr; }
    eRenderSurface* GetSurfaceSlot(int k) const { return k >= 0 && k < kNumSlots ? m_surfaceSlots[k] : nullptr; }

    int GetNumSurfaces() const { return m_surfaces.GetSize(); }
    eRenderBufferSurface* GetSurface(int i) const { return m_surfaces.Get(i); }
    int AddSurface(eRenderBufferSurface* surface) { return m_surfaces.Add(surface); }
    int GetNumEntries() const { return m_entries.GetSize(); }
    eRenderEntry* GetEntry(int i) const { return m_entries.Get(i); }
    int AddEntry(eRenderEntry* entry) { return m_entries.Add(entry); }
    int GetNumBuffers() const { return m_buffers.GetSize(); }
    eRenderBuffer* GetBuffer(int i) const { return m_buffers.Get(i); }
    int AddBuffer(eRenderBuffer* buffer) { return m_buffers.Add(buffer); }

    const cHandleT<eRendererLightSet>& GetLightSet() const { return m_lightSet; }
    void SetLightSet(cHandleT<eRendererLightSet> lightSet) { m_lightSet = lightSet; }
    const cHandleT<eRenderer>& GetShadowRenderer() const { return m_shadowRenderer; }
    const cHandleT<eRenderer>& GetSecondShadowRenderer() const { return m_secondShadowRenderer; }
    void SetShadowRenderers(cHandleT<eRenderer> shadow, cHandleT<eRenderer> second) {
        m_shadowRenderer = shadow;
        m_secondShadowRenderer = second;
    }
    const cArray<cHandleT<eRenderer>>& GetSubRenderers() const { return m_subRenderers; }

    // The draw context draws the frame's sub-cull geoms before the views.
    bool GetDrawSubCullsFirst() const { return m_bDrawSubCullsFirst; }
    void SetDrawSubCullsFirst(bool on) { m_bDrawSubCullsFirst = on; }

    // The platform half: nothing to allocate or set up on the console.
    void AllocateRendererMemory(int bytes);
    bool PlatformInitialize(int width, int height);
    void PlatformUninitialize();
    // The material type of the renderer's own draws (an interface panel's, say).
    const cHandleT<eMaterialType>& GetMaterialType() const { return m_materialTypes[0]; }

private:
    // Whether the surfaces and buffers that were read fit the fixed tables.
    bool FitsTables() const;

    cBaseArrayT<eRenderBufferSurface> m_surfaces;
    cBaseArrayT<eRenderBuffer> m_buffers;
    cBaseArrayT<eRenderEntry> m_entries;
    cHandleT<eRenderer> m_shadowRenderer;
    cHandleT<eRenderer> m_secondShadowRenderer;
    cArray<cHandleT<eRenderer>> m_subRenderers;
    cHandleT<eMaterialType> m_materialTypes[2];  // kept for the data
    cHandleT<eRendererLightSet> m_lightSet;
    bool m_bDrawSubCullsFirst = false;
    void* m_pSurfaceProvider = nullptr;  // a platform hook this console never installs

    eRenderSurface* m_fullSizeSurfaces[kMaxSurfaces] = {};
    eRenderSurface* m_viewSurfaces[kMaxSurfaces] = {};
    eRenderTarget* m_bufferTargets[kMaxBuffers] = {};
    eRenderSurface* m_surfaceSlots[kNumSlots] = {};
    int m_nMaxWidth = 0;
    int m_nMaxHeight = 0;
    int m_nCurrentFace = 0;
    eViewport m_currentViewport;
};

class eRendererGroup : public cGroupT<eRenderer> {
    cDECLARE_TYPE(eRendererGroup)

    explicit eRendererGroup(cBase* owner) : cGroupT<eRenderer>(owner) {}
};
