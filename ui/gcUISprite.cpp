// Sprite widgets and check boxes: their blocks, sizing from the sprite, drawing
// through the sprite with the widget's size, and the checked state.
#include "ui/gcUISprite.h"

#include "core/cFloatBits.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cStream.h"
#include "math/mBlockForms.h"
#include "script/gcEvent.h"

// Loads sprite widgets and check boxes and runs their instances. Reset copies sprite and size from
// the data object into live fields, the setters change these and mark the widget dirty, and the
// size pass turns size sources into numbers before the bounds grow. OnUpdateState then copies the
// live fields to the draw fields that OnDraw and OnRefTextures read, so a change shows only after
// a state update. A check box adds one flag and a message when it changes.
cDEFINE_TYPE(gcUISprite, gcUIWidget, 513, "UI Sprite", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUICheckBox, gcUISprite, 127, "UI Checkbox", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUISpriteInstance, gcUIWidgetInstance, 4018111509u, "UI Sprite Instance", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUICheckBoxInstance, gcUISpriteInstance, 2137850952u, "UI Checkbox Instance", nullptr, nullptr, 4, 0);

// --- Data ------------------------------------------------------------------------------------

bool gcUISprite::ReadSpriteBlock(cFile& file, cMemPool* pool) {
    // The widget's own block is nested in this one, ahead of the sprite's fields. A version
    // outside 8 to 9 or a failed widget read skips the rest, and the sprite and size keep their
    // values.
    cReadBlock block(file, 9);
    const unsigned int version = block.GetVersion();
    if (version < 8 || version > 9 || !gcUIWidget::Read(file, pool)) {
        block.Skip();
        return false;
    }
    if (version == 8) {
        // Read and dropped, so that the sprite and size behind it are found at the right place.
        unsigned int unused = 0;
        block.Read(unused);
    }
    m_sprite.Read(block);
    block.Read(m_size);
    return !block.IsDamaged();
}

bool gcUISprite::Read(cFile& file, cMemPool* pool) { return ReadSpriteBlock(file, pool); }

void gcUISprite::AssignCopy(const cBase* source) {
    const gcUISprite* o = dcast<const gcUISprite*>(source);
    if (!o || o == this) return;
    AssignWidget(*o);
    m_sprite = o->m_sprite;
    m_size = o->m_size;
}

void gcUISprite::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                 unsigned int options) {
    gcUIWidget::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_sprite, mask, this, callback, user, options);
}

const cType* gcUISprite::GetInstanceType() const { return gcUISpriteInstance::Type(); }

bool gcUICheckBox::Read(cFile& file, cMemPool* pool) {
    // Blocks nest three deep: this one holds the sprite's, which holds the widget's. The checked
    // state is not part of the data and lives in the instance.
    cReadBlock block(file, 4);
    if (block.GetVersion() != 4 || !ReadSpriteBlock(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void gcUICheckBox::AssignCopy(const cBase* source) { gcUISprite::AssignCopy(source); }

const cType* gcUICheckBox::GetInstanceType() const { return gcUICheckBoxInstance::Type(); }

// --- Sprite widget ---------------------------------------------------------------------------

void gcUISpriteInstance::AssignCopy(const cBase* source) {
    const gcUISpriteInstance* o = dcast<const gcUISpriteInstance*>(source);
    if (!o || o == this) return;
    AssignWidgetInstance(*o);
    m_nSpriteFlags = o->m_nSpriteFlags;
    m_sprite = o->m_sprite;
    m_size = o->m_size;
    m_texCoord1 = o->m_texCoord1;
    m_texCoord2 = o->m_texCoord2;
    m_nDrawSpriteFlags = o->m_nDrawSpriteFlags;
    m_drawSprite = o->m_drawSprite;
    m_drawSize = o->m_drawSize;
    m_drawTexCoord1 = o->m_drawTexCoord1;
    m_drawTexCoord2 = o->m_drawTexCoord2;
}

void gcUISpriteInstance::Reset(cMemPool* pool, bool full) {
    // A partial reset leaves the base state alone but still takes size and sprite from the data
    // again and drops any texture coordinate override.
    if (full) gcUIWidgetInstance::Reset(pool, full);
    const gcUISprite* d = dcast<const gcUISprite*>(GetData());
    if (!d) return;
    m_size = d->m_size;
    m_sprite = d->m_sprite;
    m_texCoord1.Set(0.0f, 0.0f);
    m_texCoord2.Set(0.0f, 0.0f);
    UpdateTexCoordOverridenFlag();
    SetSpriteRefTextures(m_sprite.Get());
}

bool gcUISpriteInstance::SetSprite(cHandleT<eSprite> sprite) {
    if (sprite == m_sprite) return false;
    m_sprite = sprite;
    // The size may come from the sprite, so a new sprite needs the size pass.
    SetDirtySize();
    SetSpriteRefTextures(m_sprite.Get());
    return true;
}

void gcUISpriteInstance::UpdateTexCoordOverridenFlag() {
    const mVec2 zero(0.0f, 0.0f);
    // Both pairs at zero mean no override. With (0, 0) and (0.5, 1) the flag is set; putting the
    // second back to (0, 0) clears it.
    if (m_texCoord1 != zero || m_texCoord2 != zero)
        m_nSpriteFlags |= kTexCoordsOverridden;
    else
        m_nSpriteFlags &= ~kTexCoordsOverridden;
}

bool gcUISpriteInstance::SetSpriteTexCoord1(const mVec2& t) {
    if (t == m_texCoord1) return false;
    m_texCoord1 = t;
    UpdateTexCoordOverridenFlag();
    SetDirtyState();
    return true;
}

bool gcUISpriteInstance::SetSpriteTexCoord2(const mVec2& t) {
    if (t == m_texCoord2) return false;
    m_texCoord2 = t;
    UpdateTexCoordOverridenFlag();
    SetDirtyState();
    return true;
}

void gcUISpriteInstance::OnPreUpdateSize() {
    const gcUISprite* d = dcast<const gcUISprite*>(GetData());
    if (!d) return;
    const eSprite* sprite = m_sprite.Get();
    // Each axis is worked out from the data's size, not from m_size, which holds the last result
    // and no longer the size source. An axis whose local size was modified keeps its value.
    if (!IsLocalSizeModifiedX())
        m_size.x = CalcSizeSource(gcUIWidget::SizeToSizeSource(d->m_size.x), 0, d->m_size, sprite, nullptr);
    if (!IsLocalSizeModifiedY())
        m_size.y = CalcSizeSource(gcUIWidget::SizeToSizeSource(d->m_size.y), 1, d->m_size, sprite, nullptr);
}

void gcUISpriteInstance::OnUpdateSize() {
    // The size is centred on the origin in the x-z plane: 100 by 40 extends the bounds to (-50, 0,
    // -20) and (50, 0, 20).
    m_bounds.Extend(mVec3(-0.5f * m_size.x, 0.0f, -0.5f * m_size.y));
    m_bounds.Extend(mVec3(0.5f * m_size.x, 0.0f, 0.5f * m_size.y));
}

void gcUISpriteInstance::OnUpdateState() {
    gcUIWidgetInstance::OnUpdateState();
    m_nDrawSpriteFlags = m_nSpriteFlags;
    m_drawSprite = m_sprite;
    m_drawSize = m_size;
    // Draw coordinates not copied here may be stale, but OnDraw reads them only when the copied
    // flag is set.
    if (m_nSpriteFlags & kTexCoordsOverridden) {
        m_drawTexCoord1 = m_texCoord1;
        m_drawTexCoord2 = m_texCoord2;
    }
}

void gcUISpriteInstance::OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) {
    const eSprite* sprite = m_drawSprite.Get();
    if (GetData() && sprite) {
        eSprite::eOverrideDrawInfo info;
        info.size = m_drawSize;
        unsigned int flags = eSprite::kDrawOverrideSize;
        if (m_nDrawSpriteFlags & kTexCoordsOverridden) {
            info.texCoords[0] = m_drawTexCoord1.x;
            info.texCoords[1] = m_drawTexCoord1.y;
            info.texCoords[2] = m_drawTexCoord2.x;
            info.texCoords[3] = m_drawTexCoord2.y;
            flags |= eSprite::kDrawOverrideTexCoords;
        }
        sprite->Draw(dc, camera, world, opacity, flags, &info);
    }
    // Runs even without data or a sprite, so the base's drawing does not depend on either.
    gcUIWidgetInstance::OnDraw(dc, camera, world, opacity);
}

void gcUISpriteInstance::OnRefTextures(eDrawContext& dc, bool on) const {
    gcUIWidgetInstance::OnRefTextures(dc, on);
    if (const eSprite* sprite = m_drawSprite.Get()) sprite->RefTextures(dc, on);
}

void gcUISpriteInstance::OnWrite(cOutStream& out) const {
    // OnRead takes these in the same order: the sprite handle, then x and y as 8 raw bytes.
    out.Write(static_cast<const cHandle&>(m_sprite));
    out.WriteRaw(8, &m_size);
}

void gcUISpriteInstance::OnRead(cInStream& in) {
    cHandleT<eSprite> sprite;
    in.Read(sprite);
    float size[2] = {0.0f, 0.0f};
    in.ReadRaw(8, size);
    // Everything is read into locals first, so a short stream leaves the instance unchanged. A
    // component that is not finite is dropped on its own: (NaN, 32) keeps the old x and sets y to
    // 32.
    if (in.IsUnderflow()) return;
    m_sprite = sprite;
    if (cIsFinite(size[0])) m_size.x = size[0];
    if (cIsFinite(size[1])) m_size.y = size[1];
}

// --- Check box -------------------------------------------------------------------------------

void gcUICheckBoxInstance::AssignCopy(const cBase* source) {
    const gcUICheckBoxInstance* o = dcast<const gcUICheckBoxInstance*>(source);
    if (!o || o == this) return;
    gcUISpriteInstance::AssignCopy(o);
    m_nCheckFlags = o->m_nCheckFlags;
}

void gcUICheckBoxInstance::Reset(cMemPool* pool, bool full) {
    gcUISpriteInstance::Reset(pool, full);
    // Cleared directly and not through Check, so this step sends no message.
    m_nCheckFlags &= ~kChecked;
}

void gcUICheckBoxInstance::Check(bool check) {
    if (IsChecked() == check) return;
    if (check)
        m_nCheckFlags |= kChecked;
    else
        m_nCheckFlags &= ~kChecked;
    // Sent after the flag is stored, so a handler that asks IsChecked gets the new state, and one
    // that calls Check with that state returns at once without a second message.
    SendSystem(30, gcEventStackData(check ? 1.0f : 0.0f));
}
