// A material's render state: blending, culling, depth, alpha test and the flags a
// draw hands to the graphics layer. Templates, materials and layers own one each; a
// material's state takes the groups it does not override from its template's.
#pragma once
#include "core/cBase.h"
#include "platform/eBlendMode.h"

class eMaterialRenderState : public cBase {
    cDECLARE_TYPE(eMaterialRenderState)

    using eBlendMode = eBlendModes::eBlendMode;
    static constexpr eBlendMode kBlendOpaque = eBlendModes::kBlendOpaque;
    static constexpr eBlendMode kBlendAlpha = eBlendModes::kBlendAlpha;
    static constexpr eBlendMode kBlendAdditive = eBlendModes::kBlendAdditive;
    static constexpr eBlendMode kBlendSubtractive = eBlendModes::kBlendSubtractive;
    // 0 and 1 each cull one side (the graphics processor's front and back faces
    // before any flip); 2 is two-sided.
    enum eCullMode : int {
        kCullBackFaces = 0,
        kCullFrontFaces = 1,
        kCullNone = 2,
    };
    // Depth functions: 0 turns the depth buffer off.
    enum eDepthFunc : int {
        kDepthOff = 0,
        kDepthLess = 1,
        kDepthLessEqual = 2,
        kDepthGreater = 3,
        kDepthGreaterEqual = 4,
        kDepthEqual = 5,
    };
    enum eFlags : unsigned short {
        kAlphaTest = 0x0001,
        kDepthWriteOff = 0x0002,
        kBinFilterA = 0x0004,
        kFogOff = 0x0010,
        kBinFilterB = 0x0020,
        kColorWriteOff = 0x0040,
        kAlphaWriteOff = 0x0080,
        kForceAlphaBlend = 0x0100,
    };
    // Override groups: a set bit keeps this state's own values of the group.
    enum eOverrides : unsigned short {
        kOverrideAlphaTest = 0x01,
        kOverrideDepth = 0x02,
        kOverrideFog = 0x04,
        kOverrideWrites = 0x08,
        kOverrideForceBlend = 0x10,
        kOverrideBlend = 0x20,
        kOverrideCull = 0x40,
        kOverrideCullFlags = 0x80,
    };
    static constexpr int kNumOverrideGroups = 8;

    explicit eMaterialRenderState(cBase* owner = nullptr) : cBase(owner) {}
    ~eMaterialRenderState() override;
    void AssignCopy(const cBase* source) override;
    // Version 1 only, then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    // A material's state takes every group it does not override from the
    // controlling state; the state of a template or a layer stays as read.
    void Reset(cMemPool* pool, bool) override;

    // 2 with alpha test, else 1 when two-sided, else 0.
    int GetPixelFormat() const;
    // True unless a material owns the state.
    bool IsOwnerTemplate() const;
    // The template's state for a material's state; null otherwise.
    const eMaterialRenderState* GetControllingRenderState() const;
    // The flags and fields of override group `bit` (one of eOverrides) from another state.
    void CopyGroup(unsigned int bit, const eMaterialRenderState& from);
    bool Overrides(unsigned int bit) const { return (m_nOverrides & bit) != 0; }
    bool HasFlag(unsigned int flag) const { return (m_nFlags & flag) != 0; }

    eBlendMode m_nBlendMode = kBlendOpaque;
    eCullMode m_nCullMode = kCullBackFaces;
    int m_nDepthFunc = kDepthLessEqual;
    unsigned short m_nOverrides = 0;
    unsigned short m_nCullFlags = 1;
    unsigned short m_nFlags = 0;
    unsigned char m_nAlphaRef = 64;
};
