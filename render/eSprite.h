// Sprites: flat images drawn on the screen, inline in text or as decals. eSprite is
// the abstract root with a size, an offset and a colour; eSpriteSimple and
// eSpriteGrid (render/eSpriteSimple.h, render/eSpriteGrid.h) are its kinds. The
// anchoring functions here place a box inside a rectangle, for text and sprites.
#pragma once
#include "core/cGroup.h"
#include "core/cObject.h"
#include "math/eColor.h"
#include "math/mVec.h"

class cReadBlock;
class eCamera;
class eDrawContext;
struct eRect;
struct mOCS;

class eSprite : public cObject {
    cDECLARE_TYPE(eSprite)

    static constexpr unsigned int kVersion = 2;

    // The anchor of a box inside a rectangle; 0 and other values act as 7 for
    // positions and as 5 for offsets.
    enum eOrigin : int {
        kOriginNone = 0,
        kTopLeft = 1,
        kTopCentre = 2,
        kTopRight = 3,
        kMiddleLeft = 4,
        kCentre = 5,
        kMiddleRight = 6,
        kBottomLeft = 7,
        kBottomCentre = 8,
        kBottomRight = 9,
    };

    // Draw flags.
    enum : unsigned int {
        kDrawOverrideSize = 0x01,
        kDrawAddPosition = 0x02,
        kDrawOverrideTexCoords = 0x04,
        kDrawNoTiling = 0x08,
        kDrawOverrideColor = 0x10,
        kDrawScale = 0x20,
    };

    // The optional overrides of one draw; a field is read only when its flag is set.
    struct eOverrideDrawInfo {
        eOverrideDrawInfo() : color(0, 0, 0, 0) {}

        mVec2 size;
        mVec2 position;
        float texCoords[4];  // u, v of the top-left corner, u, v of the bottom-right
        eColor color;
        float scale;
    };

    explicit eSprite(cBase* owner);
    ~eSprite() override;
    // The cObject part, size, offset and colour.
    eSprite& operator=(const eSprite& source);

    // The bottom-left corner of a box of the size anchored in the rectangle.
    static void CalcAnchoredPos(int origin, const mVec2& size, const eRect& rect, mVec2* result);
    // The offset from the anchor point to the centre of a box of the size.
    static void CalcAnchoredOffset(int origin, const mVec2& size, mVec2* result);

    // The virtual interface added here.
    // Half the diagonal of the sprite's natural size.
    virtual float GetDisplayRadius() const = 0;
    // Whether drawing needs texture references (procedural textures).
    virtual bool RefsTextures() const = 0;
    virtual void RefTextures(eDrawContext& dc, bool on) const = 0;
    // Draws now; nothing for opacity 0, a drawn size of 0 or less on an axis, or a
    // missing material or template.
    virtual void Draw(eDrawContext& dc, const eCamera& camera, const mOCS& frame, float opacity, unsigned int flags,
                      const eOverrideDrawInfo* info) const = 0;
    // The sizes a frame of this sprite needs around a content of the requested size.
    virtual void GetBorderSize(const mVec2& requested, mVec2* content, mVec2* outer, mVec2* low,
                               mVec2* high) const = 0;

    const mVec2& GetSize() const { return m_size; }
    void SetSize(const mVec2& size) { m_size = size; }
    const mVec2& GetOffset() const { return m_offset; }
    void SetOffset(const mVec2& offset) { m_offset = offset; }
    const eColor& GetColor() const { return m_color; }
    void SetColor(const eColor& color) { m_color = color; }

    // The drawn size and the centre of the drawn box (flags 0x01, 0x02, 0x20).
    void GetDrawnBox(unsigned int flags, const eOverrideDrawInfo* info, mVec2* size, mVec2* centre) const;

protected:
    // The eSprite block (versions 1 and 2), the cObject block inside it. False when
    // the version is outside them or the cObject block fails (the block is skipped).
    bool ReadSprite(cFile& file, cMemPool* pool);

private:
    mVec2 m_size{32.0f, 32.0f};
    mVec2 m_offset{0.0f, 0.0f};
    eColor m_color{255, 255, 255, 255};
};

class eSpriteGroup : public cGroupT<eSprite> {
    cDECLARE_TYPE(eSpriteGroup)

    explicit eSpriteGroup(cBase* owner) : cGroupT<eSprite>(owner) {}
};
