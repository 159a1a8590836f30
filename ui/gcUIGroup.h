// The container kinds: the group, whose canvas can be sized from the screen, the
// safe frame or its parent; the border, a group framed by a sprite's border; and the
// scroll box, a group that clips its children to its canvas and shifts them.
#pragma once
#include "core/cHandle.h"
#include "render/eSprite.h"
#include "ui/gcUIWidgetInstance.h"

// Declares the containers in pairs: a data class with what is read from file, and an instance with
// the live state. GetInstanceType on the data class names the instance type that goes with it. The
// group supplies canvas sizing to the other two, which inherit it on both sides. Instances keep
// each drawn value twice, once for updates and once for drawing, and OnUpdateState carries the
// first over to the second.
class gcUIGroup : public gcUIWidget {
    cDECLARE_TYPE(gcUIGroup)

    explicit gcUIGroup(cBase* owner) : gcUIWidget(owner) {}
    // Version 10: the widget block and the canvas size.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override;

    // The same number serves as a length or as a size source, so code that needs a real length
    // must use the instance's resolved canvas instead.
    gcSizeSource GetCanvasSizeSourceX() const { return SizeToSizeSource(m_canvasSize.x); }
    gcSizeSource GetCanvasSizeSourceY() const { return SizeToSizeSource(m_canvasSize.y); }

    mVec2 m_canvasSize{0.0f, 0.0f};

protected:
    // Kept apart from Read so that derived classes can read the group block nested in their own
    // without going through a virtual call.
    bool ReadGroupBlock(cFile& file, cMemPool* pool);
};

// Adds only the sprite to the group; its margins are worked out in the instance.
class gcUIBorder : public gcUIGroup {
    cDECLARE_TYPE(gcUIBorder)

    explicit gcUIBorder(cBase* owner) : gcUIGroup(owner) {}
    // Versions 1 to 4: the group block, the old fields stepped over, the sprite.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    const cType* GetInstanceType() const override;

    // Held by handle, so it may give null; the instance then draws no frame and adds no margins.
    cHandleT<eSprite> m_sprite;
};

// Stores nothing beyond the group. The scroll position is live state and is not part of the data.
class gcUIScrollBox : public gcUIGroup {
    cDECLARE_TYPE(gcUIScrollBox)

    explicit gcUIScrollBox(cBase* owner) : gcUIGroup(owner) {}
    // Version 1: the group block.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override;
};

// Base of the other two instances, which call its overrides first and then add their own part,
// except in drawing, where their part comes around or before it.
class gcUIGroupInstance : public gcUIWidgetInstance {
    cDECLARE_TYPE(gcUIGroupInstance)

    explicit gcUIGroupInstance(cBase* owner) : gcUIWidgetInstance(owner) {}
    void AssignCopy(const cBase* source) override;
    void Reset(cMemPool* pool, bool full) override;

    mVec2 GetLocalSize() const override { return m_canvasSize; }
    // Goes through the shared helper and not a plain assignment, since OnPreUpdateSize relies on
    // knowing which axes were set by hand.
    bool SetLocalSize(const mVec2& size) override { return UpdateLocalSize(m_canvasSize, size); }
    void OnPreUpdateSize() override;
    void OnUpdateState() override;
    void OnWrite(cOutStream& out) const override;
    void OnRead(cInStream& in) override;

    // The size as of the last OnUpdateState, which can lag behind GetLocalSize.
    const mVec2& GetDrawCanvasSize() const { return m_drawCanvasSize; }

protected:
    mVec2 m_canvasSize{0.0f, 0.0f};
    // Written in OnUpdateState and by copying; the scroll box takes its mask size from here.
    mVec2 m_drawCanvasSize{0.0f, 0.0f};
};

class gcUIBorderInstance : public gcUIGroupInstance {
    cDECLARE_TYPE(gcUIBorderInstance)

    explicit gcUIBorderInstance(cBase* owner) : gcUIGroupInstance(owner) {}
    void AssignCopy(const cBase* source) override;
    void Reset(cMemPool* pool, bool full) override;

    eSprite* GetSprite() const override { return m_sprite.Get(); }
    // Returns whether the sprite changed.
    bool SetSprite(cHandleT<eSprite> sprite) override;
    void OnUpdateSize() override;
    void OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) override;
    void OnRefTextures(eDrawContext& dc, bool on) const override;
    void OnUpdateState() override;

private:
    cHandleT<eSprite> m_sprite;
    // Drawing and texture references both go by this handle, not by the live one.
    cHandleT<eSprite> m_drawSprite;
};

class gcUIScrollBoxInstance : public gcUIGroupInstance {
    cDECLARE_TYPE(gcUIScrollBoxInstance)

    explicit gcUIScrollBoxInstance(cBase* owner) : gcUIGroupInstance(owner) {}
    void AssignCopy(const cBase* source) override;
    void Reset(cMemPool* pool, bool full) override;

    mVec2 GetScrollPos() const override { return m_scroll; }
    // The same as SetScroll without the result.
    void SetScrollPos(const mVec2& pos) override;
    // False when unchanged.
    bool SetScroll(const mVec2& pos);
    void OnUpdateSize() override;
    void OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) override;
    void OnUpdateState() override;

private:
    // In the units of the canvas, with y standing for the z axis. It is not limited to the
    // content's extent here, so callers choose the range.
    mVec2 m_scroll{0.0f, 0.0f};
    // Lets the scroll change during an update without moving what is being drawn.
    mVec2 m_drawScroll{0.0f, 0.0f};
};
