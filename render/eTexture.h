// Textures as the graphics layer binds them: the root of every texture asset, and
// a texture map held as texture objects that applies itself to one of a material's
// three layers by building that layer's combiner stages.
#pragma once
#include "core/cObject.h"

class eDrawContext;
struct _GXTexObj;

class eTexture : public cObject {
    cDECLARE_TYPE(eTexture)

    explicit eTexture(cBase* owner = nullptr) : cObject(owner) {}
    ~eTexture() override;

    // Builds the layer's stages (eVideoPlatform::SetTevStages) for `stage` 0 to 2.
    virtual void Apply(eDrawContext& dc, int stage) const = 0;

    // Platform hooks for a stage with no texture of its own: the neutral default
    // texture and the stage's sampler state. Nothing on the console, whose sampler
    // state lives in the texture objects.
    static void ApplyDefaultTexture(int stage, bool cube, bool twoDimensional);
    static void SetTextureState(int stage, int wrapMode, int filterMode, int filterType, bool a, bool b);
};

// A texture held as a colour texture object and, optionally, a separate alpha
// texture object (its green channel read as alpha).
class eTextureMap : public eTexture {
    cDECLARE_TYPE(eTextureMap)

    // Format 3 has an alpha channel that the layer blends with.
    static constexpr int kFormatWithAlpha = 3;

    explicit eTextureMap(cBase* owner = nullptr) : eTexture(owner) {}
    eTextureMap(_GXTexObj* colour, _GXTexObj* alpha, int format) : m_pColour(colour), m_pAlpha(alpha), m_nFormat(format) {}

    void AssignCopy(const cBase* source) override;
    // A layer marked alphaAsColour samples only the alpha part (or the colour
    // texture's own alpha when there is none) with its alpha as colour; any other
    // layer gets the colour part and the alpha part.
    void Apply(eDrawContext& dc, int stage) const override;

    _GXTexObj* GetColour() const { return m_pColour; }
    _GXTexObj* GetAlpha() const { return m_pAlpha; }
    int GetFormat() const { return m_nFormat; }
    void Set(_GXTexObj* colour, _GXTexObj* alpha, int format) {
        m_pColour = colour;
        m_pAlpha = alpha;
        m_nFormat = format;
    }

private:
    _GXTexObj* m_pColour = nullptr;
    _GXTexObj* m_pAlpha = nullptr;
    int m_nFormat = 0;
};
