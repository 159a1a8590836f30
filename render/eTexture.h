// Textures as the graphics layer binds them: a texture applies itself to one of a
// material's three layers by building that layer's combiner stages.
#pragma once
class eDrawContext;
struct _GXTexObj;

class eTexture {
public:
    virtual ~eTexture() = default;
    // Builds the layer's stages (eVideoPlatform::SetTevStages) for `stage` 0 to 2.
    virtual void Apply(eDrawContext& dc, int stage) const = 0;
};

// A texture held as a colour texture object and, optionally, a separate alpha
// texture object (its green channel read as alpha).
class eTextureMap : public eTexture {
public:
    // Format 3 has an alpha channel that the layer blends with.
    static constexpr int kFormatWithAlpha = 3;

    eTextureMap() = default;
    eTextureMap(_GXTexObj* colour, _GXTexObj* alpha, int format) : m_pColour(colour), m_pAlpha(alpha), m_nFormat(format) {}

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
