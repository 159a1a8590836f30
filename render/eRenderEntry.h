// Render entries: the steps of a renderer, each drawing into one of its render
// buffers. A render bin draws the infos culling filed under its material type and
// pass, a quad entry draws full-screen quads, a custom operation runs a fixed
// platform operation (stencil begin and end, a half-resolution blur).
#pragma once
#include "core/cArray.h"
#include "core/cHandle.h"
#include "core/cNamed.h"
#include "render/eDrawContext.h"

class eMaterial;
class eMaterialLayer;
class eMaterialType;
class eRenderBuffer;
class eRenderPass;
class eTexture;
struct eRenderTarget;

class eRenderEntry : public cNamed {
    cDECLARE_TYPE(eRenderEntry)

    explicit eRenderEntry(cBase* owner);
    ~eRenderEntry() override;
    void AssignCopy(const cBase* source) override;

    // Versions 1 to 3 (the first one keeps no output buffer).
    bool Read(cFile& file, cMemPool* pool) override;

    // Draws the step; answers the next info-group index (a bin takes one group).
    virtual int Draw(eDrawContext& dc, bool wireframe, const eCamera& camera, const eViewport& viewport,
                     eDrawContext::eInfoGroup* group, int index) = 0;
    virtual const char* GetDisplayName() const = 0;

    // The owning renderer's buffer with this entry's output key, or null.
    eRenderBuffer* GetOutputRenderBuffer() const;
    // That buffer's target between the renderer's Begin and End, or null.
    eRenderTarget* GetRenderTarget() const;
    // Switch the draw context to the entry's target and back; nothing for an entry
    // without an output key or a buffer without a target.
    void Select(eDrawContext& dc, const eViewport& viewport);
    void Unselect(eDrawContext& dc, const eViewport& viewport);

    unsigned int GetOutputKey() const { return m_nOutputBuffer; }
    void SetOutputKey(unsigned int key) { m_nOutputBuffer = key; }
    unsigned int GetClearFlags() const { return m_nClearFlags; }
    void SetClear(unsigned int flags, unsigned int colour, bool useContextColour) {
        m_nClearFlags = flags;
        m_nClearColor = colour;
        m_bUseContextClearColor = useContextColour;
    }
    bool IsWireframeForced() const { return m_bForceWireframe; }
    bool IsWireframeAllowed() const { return m_bAllowWireframe; }
    void SetWireframe(bool force, bool allow) {
        m_bForceWireframe = force;
        m_bAllowWireframe = allow;
    }

protected:
    unsigned int m_nOutputBuffer = 0;
    unsigned int m_nReserved = 0xFFFF0000u;  // read and copied only
    int m_nReserved2 = 0;
    unsigned int m_nClearFlags = 0;
    bool m_bUseContextClearColor = false;
    unsigned int m_nClearColor = 0;
    float m_fClearDepth = 1.0f;
    unsigned char m_nClearStencil = 0;
    bool m_bForceWireframe = false;
    bool m_bAllowWireframe = true;

    // Between Select and Unselect: the target selected and what the draw context
    // drew into before.
    eRenderTarget* m_pSelected = nullptr;
    eRenderTarget* m_pSavedTarget = nullptr;
    int m_nSavedFace = 0;
};

// The entry that draws the infos culling filed under one material type and pass.
class eRenderBin : public eRenderEntry {
    cDECLARE_TYPE(eRenderBin)

    static constexpr int kMaxReplacementSwitches = 7;
    static constexpr float kDefaultOccluderRange = 4096.0f;

    explicit eRenderBin(cBase* owner);
    ~eRenderBin() override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // Versions 1 to 18; more than seven replacement switches fail the read.
    bool Read(cFile& file, cMemPool* pool) override;

    // Draws the group it is given between its quads and answers the next index. A
    // bin without a group still takes its index; a bin whose material type or pass
    // does not resolve has no group slot and leaves the index to the bins after it.
    int Draw(eDrawContext& dc, bool wireframe, const eCamera& camera, const eViewport& viewport,
             eDrawContext::eInfoGroup* group, int index) override;
    const char* GetDisplayName() const override { return "Bin"; }

    // Its material type and pass both resolve: the view has a group slot for it.
    bool Qualifies() const;
    // False after a read that met more replacement switches than the table holds;
    // the renderer refuses such a bin.
    bool FitsTables() const { return !m_bTooManySwitches; }

    const cHandleT<eMaterialType>& GetMaterialType() const { return m_materialType; }
    const cHandleT<eRenderPass>& GetRenderPass() const { return m_renderPass; }
    const cHandleT<eMaterialLayer>& GetMaterialLayer() const { return m_materialLayer; }
    const cHandleT<eMaterial>& GetPreQuadMaterial() const { return m_preQuadMaterial; }
    const cHandleT<eMaterial>& GetPostQuadMaterial() const { return m_postQuadMaterial; }
    // An info whose material render-state flags share a bit with this does not join.
    unsigned int GetExcludedFlags() const { return m_nExcludedFlags; }
    bool GetDecalDepthBias() const { return m_bDecalDepthBias; }
    bool GetDrawOccluders() const { return m_bDrawOccluders; }
    float GetOccluderRange() const { return m_fOccluderRange; }
    bool GetReplaceTextures() const { return m_bReplaceTextures; }
    const cArray<cHandleT<eTexture>>& GetReplacementTextures() const { return m_replacementTextures; }
    const bool* GetReplacementSwitches() const { return m_replacementSwitches; }
    void Set(cHandleT<eMaterialType> type, cHandleT<eRenderPass> pass, cHandleT<eMaterialLayer> layer,
             unsigned int excludedFlags) {
        m_materialType = type;
        m_renderPass = pass;
        m_materialLayer = layer;
        m_nExcludedFlags = excludedFlags;
    }
    void SetQuads(cHandleT<eMaterial> pre, cHandleT<eMaterial> post) {
        m_preQuadMaterial = pre;
        m_postQuadMaterial = post;
    }
    void SetDrawOccluders(bool on, float range) {
        m_bDrawOccluders = on;
        m_fOccluderRange = range;
    }

private:
    // The occluders' triangles within the range, nearest first, with the
    // configuration's occlusion material (when it and its template resolve).
    void DrawOccluders(eDrawContext& dc, const eCamera& camera) const;

    cHandleT<eMaterialType> m_materialType;
    cHandleT<eRenderPass> m_renderPass;
    cHandleT<eMaterialLayer> m_materialLayer;
    cHandleT<eMaterial> m_preQuadMaterial;
    cHandleT<eMaterial> m_postQuadMaterial;
    float m_fOccluderRange = kDefaultOccluderRange;
    bool m_bDrawOccluders = false;
    bool m_bDecalDepthBias = false;
    bool m_bDepthBias = false;  // read and copied; infos draw without depth bias
    bool m_bFlagA = false;      // read and copied only
    bool m_bFlagB = false;
    unsigned int m_nExcludedFlags = 0;
    int m_nMaterialCount = 0;  // kept for the data, with the three lists below
    cHandleT<eMaterial> m_material;
    cArray<cHandleT<eMaterial>> m_materials;
    cArray<cHandleT<eMaterialType>> m_materialTypes;
    bool m_bReplaceTextures = false;
    cArray<cHandleT<eTexture>> m_replacementTextures;
    bool m_replacementSwitches[kMaxReplacementSwitches] = {};
    bool m_bTooManySwitches = false;
};

// Full-screen quads drawn with each material of a list.
class eRenderQuad : public eRenderEntry {
    cDECLARE_TYPE(eRenderQuad)

    explicit eRenderQuad(cBase* owner);
    ~eRenderQuad() override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // Version 1: the entry block and the material list.
    bool Read(cFile& file, cMemPool* pool) override;

    // Draws no group: answers the index unchanged.
    int Draw(eDrawContext& dc, bool wireframe, const eCamera& camera, const eViewport& viewport,
             eDrawContext::eInfoGroup* group, int index) override;
    const char* GetDisplayName() const override { return "Quad"; }

    cArray<cHandleT<eMaterial>>& GetMaterials() { return m_materials; }

private:
    cArray<cHandleT<eMaterial>> m_materials;
};

// A fixed platform operation.
class eRenderCustomOp : public eRenderEntry {
    cDECLARE_TYPE(eRenderCustomOp)

    enum eOperation : int {
        kBeginStencil = 0,
        kEndStencil = 1,
        kBlur = 2,
    };

    explicit eRenderCustomOp(cBase* owner);
    ~eRenderCustomOp() override;
    void AssignCopy(const cBase* source) override;
    // Version 1: the entry block and the operation.
    bool Read(cFile& file, cMemPool* pool) override;

    // Runs the operation (others do nothing); draws no group and answers the index
    // unchanged.
    int Draw(eDrawContext& dc, bool wireframe, const eCamera& camera, const eViewport& viewport,
             eDrawContext::eInfoGroup* group, int index) override;
    const char* GetDisplayName() const override { return "FF"; }

    int GetOperation() const { return m_nOperation; }
    void SetOperation(int operation) { m_nOperation = operation; }

    // The half-resolution blur of the view: the view reduced into one buffer,
    // blurred across and then down through a second, and added back over the view.
    // Nothing is drawn when video memory for the buffers cannot be had.
    static void Blur(eDrawContext& dc, const eViewport& viewport);

private:
    int m_nOperation = kBlur;
};
