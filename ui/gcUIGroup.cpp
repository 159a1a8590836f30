// Groups, borders and scroll boxes: their blocks, the canvas sizing with the safe
// frame's offset, the border's margins and the scroll box's clipped, shifted children.
#include "ui/gcUIGroup.h"

#include <cmath>

#include "core/cFloatBits.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cStream.h"
#include "math/mBlockForms.h"
#include "platform/eViewport.h"
#include "ui/gcUI.h"
#include "ui/gcUITemplateInstance.h"

// Implements three containers, each as a data class that reads its block and an instance that
// sizes and draws. Reset copies the data into the instance, OnPreUpdateSize resolves the canvas
// and grows the bounds, and OnUpdateSize lets the border add its margins or the scroll box cut
// back to the canvas. OnUpdateState then copies the live values to the draw members that OnDraw
// uses. The border and the scroll box build on the group at each of these steps, so a change in
// the group reaches both.
cDEFINE_TYPE(gcUIGroup, gcUIWidget, 133, "UI Group", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIBorder, gcUIGroup, 2855774487u, "UI Border", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIScrollBox, gcUIGroup, 1635420818u, "UI ScrollBox", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIGroupInstance, gcUIWidgetInstance, 3286770516u, "UI Group Instance", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIBorderInstance, gcUIGroupInstance, 1339736984u, "UI Border Group Instance", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIScrollBoxInstance, gcUIGroupInstance, 3843787218u, "UI ScrollBox Instance", nullptr, nullptr, 4,
             0);

// --- Data ------------------------------------------------------------------------------------

bool gcUIGroup::ReadGroupBlock(cFile& file, cMemPool* pool) {
    // Shared by the three Read methods. The border and the scroll box hold this whole block nested
    // inside their own, so its version is checked separately from theirs.
    cReadBlock block(file, 10);
    if (block.GetVersion() != 10 || !gcUIWidget::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // Each axis holds either a length or a size source; the value is stored as it stands and
    // resolved later by the instance.
    block.Read(m_canvasSize);
    return !block.IsDamaged();
}

bool gcUIGroup::Read(cFile& file, cMemPool* pool) { return ReadGroupBlock(file, pool); }

void gcUIGroup::AssignCopy(const cBase* source) {
    const gcUIGroup* o = dcast<const gcUIGroup*>(source);
    if (!o || o == this) return;
    AssignWidget(*o);
    m_canvasSize = o->m_canvasSize;
}

const cType* gcUIGroup::GetInstanceType() const { return gcUIGroupInstance::Type(); }

bool gcUIBorder::Read(cFile& file, cMemPool* pool) {
    // The outer version covers only what the border adds; the nested group block must still be
    // version 10.
    cReadBlock block(file, 4);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 4 || !ReadGroupBlock(file, pool)) {
        block.Skip();
        return false;
    }
    // The older the version, the more is stepped over before the sprite: 28 bytes for version 1 (4
    // + 8 + 16), 24 for version 2, 8 for version 3 and none for version 4. The checks add up, so
    // their bounds must not be made exclusive.
    if (version == 1) block.SkipBytes(4);
    if (version <= 3) block.SkipBytes(8);
    if (version <= 2) block.SkipBytes(16);
    m_sprite.Read(block);
    return !block.IsDamaged();
}

void gcUIBorder::AssignCopy(const cBase* source) {
    const gcUIBorder* o = dcast<const gcUIBorder*>(source);
    if (!o || o == this) return;
    gcUIGroup::AssignCopy(o);
    m_sprite = o->m_sprite;
}

void gcUIBorder::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                 unsigned int options) {
    gcUIGroup::VisitReferences(mask, from, callback, user, options);
    // The sprite is reported after the group's references, with this object as the one that holds
    // it.
    cVisitReference(m_sprite, mask, this, callback, user, options);
}

const cType* gcUIBorder::GetInstanceType() const { return gcUIBorderInstance::Type(); }

bool gcUIScrollBox::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The block adds no fields of its own; it wraps the group block and gives the type its own
    // version.
    if (block.GetVersion() != 1 || !ReadGroupBlock(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void gcUIScrollBox::AssignCopy(const cBase* source) { gcUIGroup::AssignCopy(source); }

const cType* gcUIScrollBox::GetInstanceType() const { return gcUIScrollBoxInstance::Type(); }

// --- Group -----------------------------------------------------------------------------------

void gcUIGroupInstance::AssignCopy(const cBase* source) {
    // A source of another type, or the instance itself, leaves everything as it is. Otherwise both
    // the live and the draw size are copied, so the copy can be drawn before its first
    // OnUpdateState.
    const gcUIGroupInstance* o = dcast<const gcUIGroupInstance*>(source);
    if (!o || o == this) return;
    AssignWidgetInstance(*o);
    m_canvasSize = o->m_canvasSize;
    m_drawCanvasSize = o->m_drawCanvasSize;
}

void gcUIGroupInstance::Reset(cMemPool* pool, bool full) {
    if (full) gcUIWidgetInstance::Reset(pool, full);
    // Done for a partial reset too. The value may still be a size source until OnPreUpdateSize has
    // run.
    if (const gcUIGroup* d = dcast<const gcUIGroup*>(GetData())) m_canvasSize = d->m_canvasSize;
}

void gcUIGroupInstance::OnPreUpdateSize() {
    const gcUIGroup* d = dcast<const gcUIGroup*>(GetData());
    if (!d) return;
    // Taken from the data, because m_canvasSize holds the resolved length after the first pass and
    // no longer tells the source.
    const gcUIWidget::gcSizeSource sx = d->GetCanvasSizeSourceX(), sy = d->GetCanvasSizeSourceY();
    // A size set through SetLocalSize marks its axis as modified and is kept; the other axis still
    // follows its source.
    if (!IsLocalSizeModifiedX()) m_canvasSize.x = CalcSizeSource(sx, 0, d->m_canvasSize, nullptr, nullptr);
    if (!IsLocalSizeModifiedY()) m_canvasSize.y = CalcSizeSource(sy, 1, d->m_canvasSize, nullptr, nullptr);
    // Extends the bounds and does not replace them, so what they already cover stays covered.
    m_bounds.Extend(mVec3(-0.5f * m_canvasSize.x, 0.0f, -0.5f * m_canvasSize.y));
    m_bounds.Extend(mVec3(0.5f * m_canvasSize.x, 0.0f, 0.5f * m_canvasSize.y));
    // A canvas sized to the safe frame sits over it.
    const gcUI* ui = GetDialog() ? GetDialog()->GetUI() : nullptr;
    if (ui) {
        // Applied after the canvas has been added, and to each axis by itself. A canvas 600 wide
        // with an offset of 20 moves from -300..300 to -280..320. The source comes from the data,
        // so an axis with a modified size is shifted as well.
        const mVec2& offset = ui->GetSafeOffset();
        if (sx == gcUIWidget::kSizeSafe) {
            m_bounds.min.x += offset.x;
            m_bounds.max.x += offset.x;
        }
        if (sy == gcUIWidget::kSizeSafe) {
            m_bounds.min.z += offset.y;
            m_bounds.max.z += offset.y;
        }
    }
}

void gcUIGroupInstance::OnUpdateState() {
    gcUIWidgetInstance::OnUpdateState();
    m_drawCanvasSize = m_canvasSize;
}

// Writes the live size as two raw floats, eight bytes; OnRead depends on that layout.
void gcUIGroupInstance::OnWrite(cOutStream& out) const { out.WriteRaw(8, &m_canvasSize); }

void gcUIGroupInstance::OnRead(cInStream& in) {
    // Goes through a temporary, so a stream that runs short changes nothing and a non-finite axis
    // keeps its old value.
    float size[2] = {0.0f, 0.0f};
    in.ReadRaw(8, size);
    if (in.IsUnderflow()) return;
    if (cIsFinite(size[0])) m_canvasSize.x = size[0];
    if (cIsFinite(size[1])) m_canvasSize.y = size[1];
}

// --- Border ----------------------------------------------------------------------------------

void gcUIBorderInstance::AssignCopy(const cBase* source) {
    const gcUIBorderInstance* o = dcast<const gcUIBorderInstance*>(source);
    if (!o || o == this) return;
    // Checks and copies the group part first; the cast above has already made sure that part will
    // be accepted.
    gcUIGroupInstance::AssignCopy(o);
    m_sprite = o->m_sprite;
    m_drawSprite = o->m_drawSprite;
}

void gcUIBorderInstance::Reset(cMemPool* pool, bool full) {
    gcUIGroupInstance::Reset(pool, full);
    if (const gcUIBorder* d = dcast<const gcUIBorder*>(GetData())) {
        m_sprite = d->m_sprite;
        // Has to follow each change of m_sprite, here as in SetSprite, so that the texture
        // references match the sprite in use.
        SetSpriteRefTextures(m_sprite.Get());
    }
}

bool gcUIBorderInstance::SetSprite(cHandleT<eSprite> sprite) {
    // Setting the same sprite again returns false and does not cause a new size pass.
    if (sprite == m_sprite) return false;
    m_sprite = sprite;
    // The margins come from the sprite, so a new one can change the bounds even though the canvas
    // stays the same.
    SetDirtySize();
    SetSpriteRefTextures(m_sprite.Get());
    return true;
}

void gcUIBorderInstance::OnUpdateSize() {
    const eSprite* sprite = m_sprite.Get();
    // Empty bounds have no size to frame, and without a sprite there are no margins; both leave
    // the bounds as they are.
    if (!GetData() || !sprite || m_bounds.IsEmpty()) return;
    mVec3 s;
    m_bounds.GetSize(&s);
    mVec2 content, outer, low(0.0f, 0.0f), high(0.0f, 0.0f);
    // Takes the size of the bounds in x and z. Of the four results only the low and high margins
    // are used.
    sprite->GetBorderSize(mVec2(s.x, s.z), &content, &outer, &low, &high);
    // Low: left and top margins; high: right and bottom.
    m_bounds.min.x -= low.x;
    // Top is the positive z side, so the low y margin raises the maximum. Bounds of 100 by 50 with
    // low (4, 6) and high (4, 8) grow from x -50..50 and z -25..25 to x -54..54 and z -33..31.
    m_bounds.max.z += low.y;
    m_bounds.max.x += high.x;
    m_bounds.min.z -= high.y;
}

void gcUIBorderInstance::OnUpdateState() {
    gcUIGroupInstance::OnUpdateState();
    m_drawSprite = m_sprite;
}

void gcUIBorderInstance::OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) {
    // Uses the copies made in OnUpdateState, so a sprite set since then appears only after the
    // next copy.
    const eSprite* sprite = m_drawSprite.Get();
    const mBox& b = m_drawState.bounds;
    if (GetData() && sprite && !b.IsEmpty()) {
        eSprite::eOverrideDrawInfo info;
        // Unequal margins move the centre, so it is passed along with the size: x -54..54 and z
        // -33..31 give a size of 108 by 64 at position (0, -1).
        info.size.Set(b.max.x - b.min.x, b.max.z - b.min.z);
        info.position.Set(b.min.x + 0.5f * info.size.x, b.min.z + 0.5f * info.size.y);
        // Drawn before the group's own draw, which therefore comes out on top of the frame.
        sprite->Draw(dc, camera, world, opacity, eSprite::kDrawOverrideSize | eSprite::kDrawAddPosition, &info);
    }
    gcUIGroupInstance::OnDraw(dc, camera, world, opacity);
}

void gcUIBorderInstance::OnRefTextures(eDrawContext& dc, bool on) const {
    gcUIGroupInstance::OnRefTextures(dc, on);
    // Works on the draw copy, the same sprite that OnDraw uses.
    if (const eSprite* sprite = m_drawSprite.Get()) sprite->RefTextures(dc, on);
}

// --- Scroll box ------------------------------------------------------------------------------

void gcUIScrollBoxInstance::AssignCopy(const cBase* source) {
    const gcUIScrollBoxInstance* o = dcast<const gcUIScrollBoxInstance*>(source);
    if (!o || o == this) return;
    gcUIGroupInstance::AssignCopy(o);
    m_scroll = o->m_scroll;
    m_drawScroll = o->m_drawScroll;
}

void gcUIScrollBoxInstance::Reset(cMemPool* pool, bool full) {
    gcUIGroupInstance::Reset(pool, full);
    // Goes back to the start on partial resets too, but only when the instance has its data.
    if (GetData()) m_scroll.Set(0.0f, 0.0f);
}

bool gcUIScrollBoxInstance::SetScroll(const mVec2& pos) {
    // An exact comparison: any difference, however small, is stored and marks the size dirty.
    if (pos == m_scroll) return false;
    m_scroll = pos;
    SetDirtySize();
    return true;
}

void gcUIScrollBoxInstance::SetScrollPos(const mVec2& pos) { SetScroll(pos); }

void gcUIScrollBoxInstance::OnUpdateSize() {
    // The canvas alone: the children's extent does not enlarge the box.
    m_bounds.SetEmpty();
    // The same centred extents that OnDraw masks with: a canvas of 300 by 200 gives x -150..150
    // and z -100..100.
    m_bounds.Extend(mVec3(-0.5f * m_canvasSize.x, 0.0f, -0.5f * m_canvasSize.y));
    m_bounds.Extend(mVec3(0.5f * m_canvasSize.x, 0.0f, 0.5f * m_canvasSize.y));
}

void gcUIScrollBoxInstance::OnUpdateState() {
    gcUIGroupInstance::OnUpdateState();
    m_drawScroll = m_scroll;
}

void gcUIScrollBoxInstance::OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) {
    eViewport saved;
    // The mask is set with the unshifted transform, so the window stays in place while the content
    // moves behind it. The viewport stored in saved is what EndDrawMask needs to undo this, so no
    // return may be added between the two.
    BeginDrawMask(dc, camera, world, m_drawCanvasSize, &saved);
    mOCS moved = world;
    mVec3 shift;
    // Turns the scroll into world space by the box's own axes, so a rotated box still scrolls
    // along its own sides. A scroll of (0, 40) moves the content 40 units up the box's z axis.
    shift.XformVec(mVec3(m_drawScroll.x, 0.0f, m_drawScroll.y), world);
    moved.position.Add(shift);
    // Gets the shifted copy; the caller's transform stays unchanged.
    gcUIGroupInstance::OnDraw(dc, camera, moved, opacity);
    EndDrawMask(dc, saved);
}
