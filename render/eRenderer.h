// Renderers: how one view is drawn, as an ordered list of render entries that each
// draw one step of the frame into one of the renderer's render buffers. The draw
// context opens the renderer for a view, walks its entries, hands each render bin
// the info group culling filled for it, and closes the renderer.
#pragma once
#include "core/cBaseArray.h"
#include "core/cHandle.h"
#include "core/cNamed.h"
#include "core/cObject.h"
#include "render/eDrawContext.h"

class eMaterialLayer;
class eMaterialType;
class eRenderPass;
class eRenderer;

// A set of surfaces that form one render target, named by its key.
class eRenderBuffer : public cNamed {
    cDECLARE_TYPE(eRenderBuffer)

    explicit eRenderBuffer(cBase* owner);
    ~eRenderBuffer() override;
    void AssignCopy(const cBase* source) override;

    unsigned int GetKey() const { return m_nKey; }
    void SetKey(unsigned int key) { m_nKey = key; }

private:
    unsigned int m_nKey;  // a random number at construction
};

// One step of a renderer.
class eRenderEntry : public cNamed {
    cDECLARE_TYPE(eRenderEntry)

    explicit eRenderEntry(cBase* owner);
    ~eRenderEntry() override;
    void AssignCopy(const cBase* source) override;

    // Draws the step; answers the next info-group index (a bin takes one group).
    virtual int Draw(eDrawContext& dc, bool wireframe, const eCamera& camera, const eViewport& viewport,
                     eDrawContext::eInfoGroup* group, int index) = 0;
    virtual const char* GetDisplayName() const = 0;

    // The owning renderer's buffer with this entry's output key, or null.
    eRenderBuffer* GetOutputRenderBuffer() const;
    // Switch the draw context to the entry's target and back; nothing for an entry
    // without an output key or a buffer without a target.
    void Select(eDrawContext& dc, const eViewport& viewport);
    void Unselect(eDrawContext& dc, const eViewport& viewport);

    unsigned int GetOutputKey() const { return m_nOutputBuffer; }
    void SetOutputKey(unsigned int key) { m_nOutputBuffer = key; }
    bool IsWireframeForced() const { return m_bForceWireframe; }
    bool IsWireframeAllowed() const { return m_bAllowWireframe; }
    void SetWireframe(bool force, bool allow) {
        m_bForceWireframe = force;
        m_bAllowWireframe = allow;
    }

protected:
    unsigned int m_nOutputBuffer = 0;
    bool m_bForceWireframe = false;
    bool m_bAllowWireframe = true;
};

// The entry that draws the infos culling filed under one material type and pass.
class eRenderBin : public eRenderEntry {
    cDECLARE_TYPE(eRenderBin)

    explicit eRenderBin(cBase* owner);
    ~eRenderBin() override;
    void AssignCopy(const cBase* source) override;

    // Draws the group it is given and answers the next index. A group made for
    // another bin means this bin got none of its own (its type or pass did not
    // resolve when the view was added): it draws nothing and leaves the group and the
    // index to the bins that follow.
    int Draw(eDrawContext& dc, bool wireframe, const eCamera& camera, const eViewport& viewport,
             eDrawContext::eInfoGroup* group, int index) override;
    const char* GetDisplayName() const override { return "Bin"; }

    const cHandleT<eMaterialType>& GetMaterialType() const { return m_materialType; }
    const cHandleT<eRenderPass>& GetRenderPass() const { return m_renderPass; }
    const cHandleT<eMaterialLayer>& GetMaterialLayer() const { return m_materialLayer; }
    // An info whose material render-state flags share a bit with this does not join.
    unsigned int GetExcludedFlags() const { return m_nExcludedFlags; }
    void Set(cHandleT<eMaterialType> type, cHandleT<eRenderPass> pass, cHandleT<eMaterialLayer> layer,
             unsigned int excludedFlags) {
        m_materialType = type;
        m_renderPass = pass;
        m_materialLayer = layer;
        m_nExcludedFlags = excludedFlags;
    }

private:
    cHandleT<eMaterialType> m_materialType;
    cHandleT<eRenderPass> m_renderPass;
    cHandleT<eMaterialLayer> m_materialLayer;
    unsigned int m_nExcludedFlags = 0;
};

class eRenderer : public cObject {
    cDECLARE_TYPE(eRenderer)

    explicit eRenderer(cBase* owner);
    ~eRenderer() override;
    void AssignCopy(const cBase* source) override;

    // The full render size; called when the renderer becomes the current one.
    bool Initialize(int width, int height);
    void Uninitialize();
    void SetMaxWidthHeight(int width, int height) {
        m_nMaxWidth = width;
        m_nMaxHeight = height;
    }
    int GetMaxWidth() const { return m_nMaxWidth; }
    int GetMaxHeight() const { return m_nMaxHeight; }

    // Open and close the renderer around one view's entries.
    bool Begin(eDrawContext& dc, eRenderTarget* target, int face, const eViewport& viewport);
    void End(eDrawContext& dc, eRenderTarget* target, int face, const eViewport& viewport);
    int GetCurrentFace() const { return m_nCurrentFace; }

    int GetNumEntries() const { return m_entries.GetSize(); }
    eRenderEntry* GetEntry(int i) const { return m_entries.Get(i); }
    int AddEntry(eRenderEntry* entry) { return m_entries.Add(entry); }
    int GetNumBuffers() const { return m_buffers.GetSize(); }
    eRenderBuffer* GetBuffer(int i) const { return m_buffers.Get(i); }
    int AddBuffer(eRenderBuffer* buffer) { return m_buffers.Add(buffer); }
    // The buffer with the key; keys are plain numbers and a null entry never matches.
    eRenderBuffer* GetRenderBuffer(unsigned int key) const;
    int GetRenderBufferIndex(unsigned int key) const;

    // The draw context draws the frame's sub-cull geoms before the views.
    bool GetDrawSubCullsFirst() const { return m_bDrawSubCullsFirst; }
    void SetDrawSubCullsFirst(bool on) { m_bDrawSubCullsFirst = on; }

private:
    cBaseArrayT<eRenderBuffer> m_buffers;
    cBaseArrayT<eRenderEntry> m_entries;
    bool m_bDrawSubCullsFirst = false;
    int m_nMaxWidth = 0;
    int m_nMaxHeight = 0;
    int m_nCurrentFace = 0;
    eViewport m_currentViewport;
};
