// Sprites: registration of the root and its group, the root's block, the drawn box
// and the anchoring of boxes in rectangles.
#include "render/eSprite.h"

#include "core/cBlockReaders.h"
#include "math/mBlockForms.h"
#include "math/eRect.h"

// Holds the state and the box arithmetic that sprite kinds share. A derived class's Read calls
// ReadSprite inside its own block, and its drawing calls GetDrawnBox to merge the stored size and
// offset with one draw's overrides. The two anchoring functions use no sprite state and number the
// anchors 1 to 9, row by row from the top left.
cDEFINE_TYPE(eSprite, cObject, 76, "Sprite", "Sprites", "spr", 0, cType::kExternal | 0x4u);
cDEFINE_TYPE(eSpriteGroup, cGroup, 62, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(eSprite::Type()));

eSprite::eSprite(cBase* owner) : cObject(owner) {}

eSprite::~eSprite() {}

eSprite& eSprite::operator=(const eSprite& source) {
    cObject::operator=(source);
    m_size = source.m_size;
    m_offset = source.m_offset;
    m_color = source.m_color;
    return *this;
}

bool eSprite::ReadSprite(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > kVersion || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_size);
    block.Read(m_offset);
    // Version 1 stores no colour. White is set outright so that a sprite read a second time does
    // not keep its earlier colour.
    if (version >= 2)
        block.Read(m_color);
    else
        m_color = eColor(255, 255, 255, 255);
    return !block.IsDamaged();
}

void eSprite::GetDrawnBox(unsigned int flags, const eOverrideDrawInfo* info, mVec2* size, mVec2* centre) const {
    *size = (flags & kDrawOverrideSize) && info ? info->size : m_size;
    // Scaling follows the choice of size, so it acts on an override too: 32 by 32 at scale 2 gives
    // 64 by 64. The centre is not scaled.
    if ((flags & kDrawScale) && info) size->Scale(info->scale);
    *centre = m_offset;
    if ((flags & kDrawAddPosition) && info) centre->Add(info->position);
}

void eSprite::CalcAnchoredPos(int origin, const mVec2& size, const eRect& rect, mVec2* result) {
    if (origin < kTopLeft || origin > kBottomRight) {
        result->Set(rect.position.x, rect.position.y);
        return;
    }
    const int column = (origin - 1) % 3;  // 0 left, 1 centre, 2 right
    const int row = (origin - 1) / 3;     // 0 top, 1 middle, 2 bottom
    const float free[2] = {rect.size.x - size.x, rect.size.y - size.y};
    const float x = column == 0 ? 0.0f : column == 1 ? free[0] / 2.0f : free[0];
    // y grows upwards, so the top row takes all the free height. A 20 by 10 box at origin 3 in a
    // 100 by 50 rectangle lands at (80, 40) from its corner.
    const float y = row == 0 ? free[1] : row == 1 ? free[1] / 2.0f : 0.0f;
    result->Set(rect.position.x + x, rect.position.y + y);
}

void eSprite::CalcAnchoredOffset(int origin, const mVec2& size, mVec2* result) {
    if (origin < kTopLeft || origin > kBottomRight) {
        result->Set(0.0f, 0.0f);
        return;
    }
    const int column = (origin - 1) % 3;
    const int row = (origin - 1) / 3;
    const float x = column == 0 ? size.x / 2.0f : column == 1 ? 0.0f : -size.x / 2.0f;
    // The box lies on the inner side of its anchor: origin 1 with a 20 by 10 box gives (10, -5),
    // right and down.
    const float y = row == 0 ? -size.y / 2.0f : row == 1 ? 0.0f : size.y / 2.0f;
    result->Set(x, y);
}
