// Marquees: their data block, the scroll that waits, moves, wraps and waits again,
// and drawing clipped to the window.
#include "ui/gcUIMarquee.h"

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "math/mBlockForms.h"
#include "math/mMath.h"
#include "platform/eViewport.h"

// Advances a scroll position with time and draws the text shifted by it behind a fixed window. The
// appearance pass moves m_fScroll, OnUpdateState copies it to m_fDrawScroll, and OnDraw uses that
// copy together with the text's draw state instead of the live position. New text or a reset puts
// the position and the pause timer back to 0.
cDEFINE_TYPE(gcUIMarquee, gcUITextBox, 191, "UI Marquee", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIMarqueeInstance, gcUITextBoxInstance, 3641214111u, "UI Marquee Instance", nullptr, nullptr, 4, 0);

bool gcUIMarquee::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 3 || !ReadTextBoxBlock(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nMarqueeFlags);
    block.Read(m_pauseTime);
    block.Read(m_nSpeed);
    if (version == 2) {
        mVec2 unused;
        block.Read(unused);
    }
    return !block.IsDamaged();
}

void gcUIMarquee::AssignCopy(const cBase* source) {
    const gcUIMarquee* o = dcast<const gcUIMarquee*>(source);
    if (!o || o == this) return;
    AssignTextBox(*o);
    m_nMarqueeFlags = o->m_nMarqueeFlags;
    m_pauseTime = o->m_pauseTime;
    m_nSpeed = o->m_nSpeed;
}

const cType* gcUIMarquee::GetInstanceType() const { return gcUIMarqueeInstance::Type(); }

void gcUIMarqueeInstance::AssignCopy(const cBase* source) {
    const gcUIMarqueeInstance* o = dcast<const gcUIMarqueeInstance*>(source);
    if (!o || o == this) return;
    gcUITextBoxInstance::AssignCopy(o);
    m_pauseTimer = o->m_pauseTimer;
    m_fScroll = o->m_fScroll;
    m_fDrawScroll = o->m_fDrawScroll;
}

void gcUIMarqueeInstance::Reset(cMemPool* pool, bool full) {
    gcUITextBoxInstance::Reset(pool, full);
    if (!GetData()) return;
    m_pauseTimer = 0;
    m_fScroll = 0.0f;
}

// The text's width is left out, since wider text is what scrolls, but its height may stretch the
// window. Minimum 100 by 20, maximum 200 by 10 and text 500 by 24 give 200 by 24.
mVec2 gcUIMarqueeInstance::MarqueeSize(const mVec2& minSize, const mVec2& maxSize, const eFontTextInfo& info) {
    return mVec2(mMax(minSize.x, maxSize.x), mMax(mMax(minSize.y, maxSize.y), info.size.y));
}

mVec2 gcUIMarqueeInstance::GetMarqueeSize() const {
    return MarqueeSize(gcUITextBoxInstance::GetLocalSize(), GetLocalMaxSize(), GetTextInfo());
}

bool gcUIMarqueeInstance::SetScrollPos(float position) {
    if (position == m_fScroll) return false;
    m_fScroll = position;
    SetDirtyState();
    return true;
}

void gcUIMarqueeInstance::OnTextChanged() {
    gcUITextBoxInstance::OnTextChanged();
    m_fScroll = 0.0f;
    m_pauseTimer = 0;
}

void gcUIMarqueeInstance::UpdateScroll(cTimeValue dt) {
    if (dt == 0) return;
    const float window = GetMarqueeSize().x;
    const float textWidth = GetTextInfo().size.x;
    if (textWidth <= window) {
        SetScrollPos(0.0f);
        return;
    }
    const gcUIMarquee* d = GetMarqueeData();
    if (!d) return;
    m_pauseTimer += dt;
    // Positions fall as the text moves left: speed 32 over half a second takes 0 to -16.
    const float candidate = m_fScroll - static_cast<float>(d->m_nSpeed) * dt.GetSeconds();
    if (!(d->m_nMarqueeFlags & gcUIMarquee::kNoPause)) {
        // The timer runs on while the text moves, so the wait stays over until something sets it
        // back to 0.
        if (m_pauseTimer <= d->m_pauseTime) return;
        // Back at the start: wait there again.
        if (m_fScroll > 0.0f && candidate <= 0.0f) m_pauseTimer = 0;
    }
    // At minus its own width the text has just left the window on the left, so it jumps to the
    // window's width and enters from the right. Text 300 wide in a window of 100 runs from 0 to
    // about -300, then from 100 down.
    if (m_fScroll < 0.0f && candidate < -textWidth)
        SetScrollPos(window);
    else
        SetScrollPos(candidate);
}

void gcUIMarqueeInstance::OnUpdateAppearance(cTimeValue dt, const gcEventStackData& stack) {
    gcUITextBoxInstance::OnUpdateAppearance(dt, stack);
    UpdateScroll(dt);
}

void gcUIMarqueeInstance::OnUpdateSize() {
    gcUITextBoxInstance::OnUpdateSize();
    const mVec2 size = GetMarqueeSize();
    m_bounds.SetEmpty();
    m_bounds.Extend(mVec3(-0.5f * size.x, 0.0f, -0.5f * size.y));
    m_bounds.Extend(mVec3(0.5f * size.x, 0.0f, 0.5f * size.y));
}

void gcUIMarqueeInstance::OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) {
    const gcDrawState& s = GetTextDrawState();
    const mVec2 window = MarqueeSize(s.minSize, s.maxSize, s.textInfo);
    eViewport saved;
    // The mask uses the unmoved world, so the window stays in place while the text slides behind
    // it.
    BeginDrawMask(dc, camera, world, window, &saved);
    // At position 0 the text's left edge meets the window's.
    mOCS moved = world;
    mVec3 shift;
    // Text and window are both centred, so half their width difference lines up the left edges.
    // For text 300 and window 100 the shift at position 0 is 100, and the text spans -50 to 250
    // against the window's -50 to 50.
    shift.XformVec(mVec3(m_fDrawScroll + 0.5f * (s.textInfo.size.x - window.x), 0.0f, 0.0f), world);
    moved.position.Add(shift);
    gcUITextBoxInstance::OnDraw(dc, camera, moved, opacity);
    EndDrawMask(dc, saved);
}

void gcUIMarqueeInstance::OnUpdateState() {
    gcUITextBoxInstance::OnUpdateState();
    m_fDrawScroll = m_fScroll;
}
