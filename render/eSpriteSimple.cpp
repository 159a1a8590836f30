// Simple sprites: reading, texture coordinates, border sizes and drawing, as one
// stretched quad or as tiles of one texel per unit.
#include "render/eSpriteSimple.h"

#include <cmath>

#include "core/cBlockReaders.h"
#include "core/cReferenceVisitor.h"
#include "math/mBlockForms.h"
#include "platform/eVertChunk.h"
#include "render/eFlatDraw.h"
#include "render/eMaterial.h"
#include "render/eTexture.h"

// Draws one material as a flat rectangle in the x/z plane, either stretched over the whole box or
// repeated in tiles of the sprite's own size. Read fills the material, the two corner coordinates,
// the orientation and the tiling bits. The corners are stored as fractions of the texture; the
// getters convert them to texels and SetTexCoord2 converts back, both through GetTextureSize. Draw
// takes its box from GetDrawnBox, applies the eFlatDraw state, then fills an eVertChunk through
// AddQuad. Orientation affects only the stretched path.
cDEFINE_TYPE(eSpriteSimple, eSprite, 61, "Sprite", nullptr, nullptr, 4, 0);

namespace {

// Equal inputs to a difference give 0 here, so a tile whose two corners share a coordinate samples
// a constant u or v.
float Sign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

// One quad: bottom-left, bottom-right, top-right, top-left.
void AddQuad(eVertChunk& chunk, float left, float bottom, float right, float top, const mVec2 uv[4],
             unsigned int colour) {
    // xs and ys pair up by index and run round the rectangle. uv must come in that same order,
    // which is not the row-by-row order of GetTexCoordsOriented.
    const float xs[4] = {left, right, right, left};
    const float ys[4] = {bottom, bottom, top, top};
    for (int i = 0; i < 4; ++i) {
        chunk.AddPosition(mVec3(xs[i], 0.0f, ys[i]));
        chunk.AddColor(colour);
        chunk.AddTexCoord(uv[i]);
    }
}

}  // namespace

eSpriteSimple::eSpriteSimple(cBase* owner) : eSprite(owner) {}

eSpriteSimple::~eSpriteSimple() {}

void eSpriteSimple::AssignCopy(const cBase* source) {
    const eSpriteSimple* other = dcast<const eSpriteSimple*>(source);
    if (!other) return;
    eSprite::operator=(*other);
    m_material = other->m_material;
    m_texCoord1 = other->m_texCoord1;
    m_texCoord2 = other->m_texCoord2;
    m_nTiling = other->m_nTiling;
    m_nOrientation = other->m_nOrientation;
}

bool eSpriteSimple::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    // The version is tested first, so ReadSprite never runs on a block of another layout.
    if (version < kMinVersion || version > kVersion || !ReadSprite(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_material);
    block.Read(m_texCoord1);
    block.Read(m_texCoord2);
    // The value is read as an int and narrowed to the byte member, so a stored 256 would become 0.
    int orientation = m_nOrientation;
    block.Read(orientation);
    m_nOrientation = static_cast<unsigned char>(orientation);
    // Version 5 has no tiling field; the sprite then keeps the tiling it already had.
    if (version >= 6) {
        unsigned int tiling = m_nTiling;
        block.Read(tiling);
        m_nTiling = static_cast<unsigned char>(tiling);
    }
    return !block.IsDamaged();
}

void eSpriteSimple::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                    void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_material, mask, this, callback, user, options);
}

const eTexture* eSpriteSimple::GetTexture() const {
    const eMaterial* material = m_material.Get();
    return eFlatDraw::GetDiffuseMap(material);
}

bool eSpriteSimple::GetTextureSize(mVec2* size) const {
    const eTexture* texture = GetTexture();
    if (!texture) {
        size->Set(0.0f, 0.0f);
        return false;
    }
    // The casts keep the low 16 bits of each side. A true result can still carry a zero side, so
    // SetTexCoord2 and Draw test for zero before they divide.
    size->Set(static_cast<float>(static_cast<unsigned short>(texture->GetWidth())),
              static_cast<float>(static_cast<unsigned short>(texture->GetHeight())));
    return true;
}

namespace {
mVec2 ToTexels(const mVec2& uv, const mVec2& size) {
    // Adding 0.5 before floor rounds to the nearest texel: 0.3 of a 64-texel side is 19.2 and
    // gives 19.
    return mVec2(std::floor(uv.x * size.x + 0.5f), std::floor(uv.y * size.y + 0.5f));
}
}  // namespace

mVec2 eSpriteSimple::GetTexCoord1() const {
    mVec2 size;
    return GetTextureSize(&size) ? ToTexels(m_texCoord1, size) : m_texCoord1;
}

mVec2 eSpriteSimple::GetTexCoord2() const {
    mVec2 size;
    return GetTextureSize(&size) ? ToTexels(m_texCoord2, size) : m_texCoord2;
}

void eSpriteSimple::SetTexCoord2(const mVec2& texels) {
    mVec2 size;
    // A zero side would divide by zero below, so the old coordinate stays. Otherwise 32 texels on
    // a 128-texel side are stored as 0.25.
    if (!GetTextureSize(&size) || size.x == 0.0f || size.y == 0.0f) return;
    m_texCoord2.Set(texels.x / size.x, texels.y / size.y);
}

void eSpriteSimple::GetTexCoordsOriented(mVec2 out[4]) const {
    const float uA = m_texCoord1.x, vA = m_texCoord1.y, uB = m_texCoord2.x, vB = m_texCoord2.y;
    // In case 0 the first corner's v is at the top and the second's at the bottom. Case 1 shows
    // the image turned a quarter clockwise, case 2 a quarter counter-clockwise. Other values
    // collapse all four corners to (0, 0).
    switch (m_nOrientation) {
        case 0:
            out[0].Set(uA, vB), out[1].Set(uB, vB), out[2].Set(uA, vA), out[3].Set(uB, vA);
            break;
        case 1:
            out[0].Set(uB, vB), out[1].Set(uB, vA), out[2].Set(uA, vB), out[3].Set(uA, vA);
            break;
        case 2:
            out[0].Set(uA, vA), out[1].Set(uA, vB), out[2].Set(uB, vA), out[3].Set(uB, vB);
            break;
        default:
            for (int i = 0; i < 4; ++i) out[i].Set(0.0f, 0.0f);
            break;
    }
}

float eSpriteSimple::GetDisplayRadius() const {
    mVec2 size;
    if (!GetTextureSize(&size)) size = GetSize();
    // Half the diagonal: a 30 by 40 texture gives 25. The sprite's own size stands in when there
    // is no texture.
    return 0.5f * std::sqrt(size.LengthSquared());
}

bool eSpriteSimple::RefsTextures() const { return eFlatDraw::NeedsTextureRefs(m_material.Get()); }

void eSpriteSimple::RefTextures(eDrawContext& dc, bool on) const {
    if (RefsTextures()) eFlatDraw::RefTextures(dc, m_material.Get(), on);
}

void eSpriteSimple::GetBorderSize(const mVec2& requested, mVec2* content, mVec2* outer, mVec2* low,
                                  mVec2* high) const {
    const bool tiled[2] = {IsTiledH(), IsTiledV()};
    for (int axis = 0; axis < 2; ++axis) {
        const float own = GetSize()[axis];
        // The content is never smaller than the sprite itself. On a tiled axis the outer size
        // grows to whole tiles: a sprite 10 wide asked for 25 gives content 25 and outer 30. The
        // test for own above 0 keeps the division valid.
        const float c = mMax(own, requested[axis]);
        (*content)[axis] = c;
        (*outer)[axis] = tiled[axis] && own > 0.0f ? std::ceil(c / own) * own : c;
    }
    low->Set(0.0f, 0.0f);
    high->Set(0.0f, 0.0f);
}

void eSpriteSimple::Draw(eDrawContext& dc, const eCamera& camera, const mOCS& frame, float opacity,
                         unsigned int flags, const eOverrideDrawInfo* info) const {
    if (opacity == 0.0f) return;
    mVec2 size, centre;
    GetDrawnBox(flags, info, &size, &centre);
    // Written as negated comparisons so that NaN sizes are turned away too.
    if (!(size.x > 0.0f) || !(size.y > 0.0f)) return;
    const eMaterial* material = m_material.Get();
    const bool tiled = (IsTiledH() || IsTiledV()) && !(flags & kDrawNoTiling);
    mVec2 texSize;
    const bool haveTexture = GetTextureSize(&texSize);
    // Tiling divides by the texture size to get one texel per unit, so it cannot go on without
    // one.
    if (tiled && (!haveTexture || texSize.x == 0.0f || texSize.y == 0.0f)) return;

    eFlatDraw state(dc, camera, material);
    if (!state.IsValid()) return;
    state.Apply(frame, opacity, GetColor(), nullptr);

    // The sprite's own colour goes in through Apply; the vertices stay white unless an override
    // colour is both flagged and supplied.
    const unsigned int colour = (flags & kDrawOverrideColor) && info ? info->color.GetABGR() : 0xFFFFFFFFu;
    const float left = centre.x - size.x / 2.0f, bottom = centre.y - size.y / 2.0f;
    const bool overrideUV = (flags & kDrawOverrideTexCoords) && info;
    eVertChunk chunk;

    if (!tiled) {
        mVec2 uv[4];
        if (overrideUV) {
            const float* t = info->texCoords;
            // The four floats are u and v of the first corner, then of the second. They are placed
            // as in orientation 0, whatever the sprite's orientation.
            uv[0].Set(t[0], t[3]), uv[1].Set(t[2], t[3]), uv[2].Set(t[2], t[1]), uv[3].Set(t[0], t[1]);
        } else {
            mVec2 o[4];
            GetTexCoordsOriented(o);
            // Entries 2 and 3 swap places to turn the row-by-row order into AddQuad's order round
            // the rectangle.
            uv[0] = o[0], uv[1] = o[1], uv[2] = o[3], uv[3] = o[2];
        }
        if (!chunk.Begin(eVertChunk::kQuads, 1, 0, eFlatDraw::kVertexFormat, 0)) return;
        AddQuad(chunk, left, bottom, left + size.x, bottom + size.y, uv, colour);
    } else {
        const float uA = overrideUV ? info->texCoords[0] : m_texCoord1.x;
        const float vA = overrideUV ? info->texCoords[1] : m_texCoord1.y;
        const float uB = overrideUV ? info->texCoords[2] : m_texCoord2.x;
        const float vB = overrideUV ? info->texCoords[3] : m_texCoord2.y;
        // An axis that is not tiled gets a single tile spanning the whole box.
        const float tileW = IsTiledH() ? GetSize().x : size.x;
        const float tileH = IsTiledV() ? GetSize().y : size.y;
        if (!(tileW > 0.0f) || !(tileH > 0.0f)) return;
        // Counted wide: a tiny tile in a huge box is refused by the chunk, not wrapped.
        const double columns = std::ceil(static_cast<double>(size.x) / tileW);
        const double rows = std::ceil(static_cast<double>(size.y) / tileH);
        const double quads = columns * rows;
        // Both counts are at least 1, so this bound on the product also keeps each count and
        // nColumns * nRows within int.
        if (quads > static_cast<double>(1 << 24)) return;
        const int nColumns = static_cast<int>(columns), nRows = static_cast<int>(rows);
        if (!chunk.Begin(eVertChunk::kQuads, nColumns * nRows, 0, eFlatDraw::kVertexFormat, 0)) return;
        // Only the direction between the corners matters on a tiled axis, not their distance: a
        // tile 10 units wide on a 64-texel texture covers 10/64 of it.
        const float du = Sign(uB - uA) / texSize.x, dv = Sign(vB - vA) / texSize.y;
        const float right = left + size.x, top = bottom + size.y;
        for (int r = 0; r < nRows; ++r) {
            const float y0 = bottom + static_cast<float>(r) * tileH;
            const float y1 = mMin(y0 + tileH, top);
            const float tv = IsTiledV() ? vB - dv * (y1 - y0) : vA;
            for (int c = 0; c < nColumns; ++c) {
                const float x0 = left + static_cast<float>(c) * tileW;
                // The last tile is cut at the box edge. A box of 25 with tiles of 10 gets widths
                // 10, 10 and 5, and ru below shrinks with the width, so the texel scale holds.
                const float x1 = mMin(x0 + tileW, right);
                const float ru = IsTiledH() ? uA + du * (x1 - x0) : uB;
                const mVec2 uv[4] = {mVec2(uA, vB), mVec2(ru, vB), mVec2(ru, tv), mVec2(uA, tv)};
                AddQuad(chunk, x0, y0, x1, y1, uv, colour);
            }
        }
    }
    chunk.End();
    chunk.Draw(dc);
}
