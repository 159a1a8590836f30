// Simple sprites: one material shown once, stretched, or tiled one texel per unit.
#pragma once
#include "core/cHandle.h"
#include "render/eSprite.h"

class eMaterial;
class eTexture;

class eSpriteSimple : public eSprite {
    cDECLARE_TYPE(eSpriteSimple)

    static constexpr unsigned int kVersion = 6;
    static constexpr unsigned int kMinVersion = 5;
    enum : unsigned char { kTileH = 0x1, kTileV = 0x2 };

    explicit eSpriteSimple(cBase* owner);
    ~eSpriteSimple() override;
    void AssignCopy(const cBase* source) override;
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    float GetDisplayRadius() const override;
    bool RefsTextures() const override;
    void RefTextures(eDrawContext& dc, bool on) const override;
    void Draw(eDrawContext& dc, const eCamera& camera, const mOCS& frame, float opacity, unsigned int flags,
              const eOverrideDrawInfo* info) const override;
    void GetBorderSize(const mVec2& requested, mVec2* content, mVec2* outer, mVec2* low,
                       mVec2* high) const override;

    bool IsTiledH() const { return (m_nTiling & kTileH) != 0; }
    bool IsTiledV() const { return (m_nTiling & kTileV) != 0; }
    // The material's diffuse map, or null.
    const eTexture* GetTexture() const;
    // In texels; (0, 0) and false without texture.
    bool GetTextureSize(mVec2* size) const;
    // In whole texels with a texture, else as stored.
    mVec2 GetTexCoord1() const;
    mVec2 GetTexCoord2() const;
    // The second coordinate from a size in texels; nothing without texture.
    void SetTexCoord2(const mVec2& texels);
    // Bottom-left, bottom-right, top-left, top-right, turned by the orientation.
    void GetTexCoordsOriented(mVec2 out[4]) const;

    const cHandleT<eMaterial>& GetMaterial() const { return m_material; }
    void SetMaterial(cHandleT<eMaterial> material) { m_material = material; }
    const mVec2& GetRawTexCoord1() const { return m_texCoord1; }
    const mVec2& GetRawTexCoord2() const { return m_texCoord2; }
    void SetTexCoords(const mVec2& a, const mVec2& b) {
        m_texCoord1 = a;
        m_texCoord2 = b;
    }
    unsigned char GetTiling() const { return m_nTiling; }
    void SetTiling(unsigned char tiling) { m_nTiling = tiling; }
    unsigned char GetOrientation() const { return m_nOrientation; }
    void SetOrientation(unsigned char o) { m_nOrientation = o; }

private:
    cHandleT<eMaterial> m_material;
    mVec2 m_texCoord1{0.0f, 0.0f};
    mVec2 m_texCoord2{1.0f, 1.0f};
    unsigned char m_nTiling = 0;
    unsigned char m_nOrientation = 0;
};
