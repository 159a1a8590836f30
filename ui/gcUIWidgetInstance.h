// The live widget every kind derives from: its place in the instance tree, the flag
// word with its dirty bits, the transform and anchoring members, the passes that
// size, copy, draw and hit-test it, the messages it sends and its stream form.
#pragma once
#include "audio/eSound.h"
#include "core/cBase.h"
#include "core/cEnumeration.h"
#include "core/cHandle.h"
#include "core/cSubHandle.h"
#include "core/cTimeValue.h"
#include "math/mBox.h"
#include "math/mOCS.h"
#include "ui/gcUIWidget.h"

// Keeps widgets in a tree in which each widget points to its first child and siblings link in a
// ring, and records in one flag word what has to be redone. UpdateSize works bottom up: children
// are sized, set against their anchors and merged into the parent's bounds. UpdateState then
// copies flags, opacity, frame and bounds into the draw state, so it has to follow UpdateSize.
// Draw and RefTextures test that copy, while UpdateMouse reads the live members. The virtual On...
// methods are the hooks where a kind changes a pass, and the base versions for drawing, texture
// references and the pointer carry the walk to the children.
class cInStream;
class cOutStream;
class eCamera;
class eDrawContext;
class eGeom;
class eSoundEffect;
class eSprite;
class eWorld;
class gcUI;
class gcUIDialogInstance;
class gcUITemplateInstance;
class gcUITemplateWidgetInstance;
struct eViewport;
struct gcEventParams;
struct gcEventStackData;

class gcUIWidgetInstance : public cBase {
    cDECLARE_TYPE(gcUIWidgetInstance)

    using Message = gcUIWidget::Message;

    // Visibility is held twice: UpdateSize tests kWantsVisible, while UpdateState's descent, Draw
    // and UpdateMouse test kVisible. The dirty bits also come in two sets, one for the widget
    // itself and one that tells a pass to descend to the children. kStreamMask keeps the low seven
    // bits and the three from 0x20000 to 0x80000, so hover, dirty and visited bits stay out of the
    // stream.
    enum gcFlags : unsigned int {
        kVisible = 0x1,
        kWantsVisible = 0x2,
        kEnabled = 0x4,
        kWantsEnabled = 0x8,
        kFocusable = 0x10,
        kFocused = 0x20,
        kCapturesFocus = 0x40,
        kMouseOver = 0x80,
        // The parent's UpdateSize clears this once it has merged the child's placed box, and
        // UpdateState clears it too.
        kDirtyXform = 0x100,
        kDirtySize = 0x200,
        kDirtyState = 0x400,
        // UpdateSize clears this on the parent after all children have been merged, whether or not
        // each one had moved.
        kDirtyChildrenXform = 0x800,
        // Stays set while the widget is not wanted visible, so the children's sizing is put off
        // and not lost.
        kDirtyChildrenSize = 0x1000,
        // Stays set while the widget is invisible, so the children are copied the next time
        // UpdateState finds it visible.
        kDirtyChildrenState = 0x2000,
        kHasUpdateFocused = 0x4000,
        kHasUpdateAppearance = 0x8000,
        // Scratch mark of the anchor pass: it keeps a child from being placed twice on one axis
        // and ends a chain that leads back to itself. It is cleared after each axis.
        kVisited = 0x10000,
        kLocalSizeModifiedX = 0x20000,
        kLocalSizeModifiedY = 0x40000,
        // Stops Draw and RefTextures without touching kVisible, so the widget still takes its
        // place in sizing and in the pointer pass.
        kForceInvisible = 0x80000,
        // Gates the pointer walk: without it OnUpdateMouse returns before it reaches the children,
        // even if one of them wants the mouse.
        kChildrenWantMouse = 0x100000,
        // What the stream form carries.
        kStreamMask = 0xE007F,
    };
    // Stale children one reset gathers at a time.
    static constexpr int kMaxStaleChildren = 256;

    // What drawing reads: written only by UpdateState.
    struct gcDrawState {
        // Zero means not visible, so Draw and RefTextures skip the widget until the first
        // UpdateState has filled the copy.
        unsigned int flags = 0;
        float opacity = 1.0f;
        mOCS localToParent = mOCS::Identity();
        // In the widget's own space, like m_bounds; BeginDrawMask takes it through the world frame
        // itself.
        mBox bounds;
        bool IsVisible() const { return (flags & kVisible) != 0; }
        bool IsFocused() const { return (flags & kFocused) != 0; }
        bool IsForceInvisible() const { return (flags & kForceInvisible) != 0; }
    };

    explicit gcUIWidgetInstance(cBase* owner);
    // Stops the sound, deletes the children and leaves the template instance.
    ~gcUIWidgetInstance() override;
    void Reset(cMemPool* pool, bool) override;
    // The data's name, "???" without data.
    void GetName(char* out) const override;

    // The virtual interface added here, in slot order.
    virtual eSprite* GetSprite() const { return nullptr; }
    virtual bool SetSprite(cHandleT<eSprite>) { return false; }
    virtual void SetDirtySizeRecurse();
    virtual void SetScrollPos(const mVec2&) {}
    virtual mVec2 GetScrollPos() const { return mVec2(0.0f, 0.0f); }
    // With this default a child sized from its parent gets 0 on both axes, so a kind that should
    // give its children a size has to override it.
    virtual mVec2 GetLocalSize() const { return mVec2(0.0f, 0.0f); }
    virtual mVec2 GetLocalMaxSize() const { return mVec2(0.0f, 0.0f); }
    virtual bool SetLocalSize(const mVec2&) { return false; }
    virtual bool SetLocalMaxSize(const mVec2&) { return false; }
    virtual float Send(const Message& message, const gcEventParams& params, const gcEventStackData& stack);
    virtual void OnAddedToWorld(eWorld* world);
    virtual void OnRemoveFromWorld();
    virtual void OnOpened();
    virtual void OnClosed();
    virtual bool ShouldUpdateFocusedChildren() const { return true; }
    virtual bool ShouldUpdateAppearanceChildren() const { return true; }
    virtual bool ShouldFocusChildren() const { return true; }
    virtual bool ShouldSendVirtualUpdateFocused() const { return true; }
    virtual bool ShouldSendVirtualUpdateAppearance() const { return true; }
    virtual void OnUpdateFocused(cTimeValue dt, const gcEventStackData& stack);
    virtual void OnUpdateAppearance(cTimeValue dt, const gcEventStackData& stack);
    // Receives the widget's finished world frame and the multiplied opacity. The base walks the
    // children, so an override that leaves out the base call has to pass the pointers on itself.
    virtual void OnUpdateMouse(const mOCS& world, float opacity);
    virtual void OnUpdatePlayback(cTimeValue) {}
    virtual bool OnConfirm(const gcEventStackData& stack, unsigned int flags);
    virtual bool OnBack(const gcEventStackData& stack, unsigned int flags);
    virtual void OnShow(bool force);
    virtual void OnEnable(bool force);
    virtual void OnFocus(bool focus);
    // Runs when the bounds have just been emptied and no child is sized yet. Bounds that children
    // anchored to this widget should line up with have to be set here, because the children's
    // boxes are merged only after anchoring.
    virtual void OnPreUpdateSize() {}
    // Runs with the children's boxes already merged and the pivot not yet computed, so bounds
    // changed here still count for the pivot and for the parent.
    virtual void OnUpdateSize() {}
    virtual void OnRefTextures(eDrawContext& dc, bool on) const;
    // The world frame already contains this widget's own transform, and the opacity its own share.
    // The base draws the children in ring order, so later siblings come out on top where they
    // overlap.
    virtual void OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity);
    // An override needs the base call, or Draw goes on using the old flags, frame and bounds.
    virtual void OnUpdateState();
    virtual void OnWrite(cOutStream&) const {}
    virtual void OnRead(cInStream&) {}

    // --- Tree ---
    gcUIWidgetInstance* GetParent() const { return dcast<gcUIWidgetInstance*>(GetOwner()); }
    void AddWidget(gcUIWidgetInstance* child);
    void Detach();
    void DeleteAllChildren();
    bool HasChildren() const { return m_pFirstChild != nullptr; }
    gcUIWidgetInstance* GetFirstChild() const { return m_pFirstChild; }
    // Null at the ends of the ring.
    gcUIWidgetInstance* GetPrevSibling() const;
    gcUIWidgetInstance* GetNextSibling() const;
    int FindChildIndex(const gcUIWidgetInstance* child) const;
    gcUIWidgetInstance* GetChildByIndex(int index) const;
    int GetDrawOrder() const;
    bool SetDrawOrder(int order);

    // --- Queries ---
    cSubHandleT<gcUIWidget> GetHandle() const { return m_handle; }
    // Changes the sub-handle alone; m_pData keeps pointing where it did.
    void SetHandle(cSubHandleT<gcUIWidget> handle) { m_handle = handle; }
    gcUIWidget* GetData() const { return m_pData; }
    // Shows the data and takes its sub-handle.
    void SetData(gcUIWidget* data);
    gcUITemplateInstance* GetTemplateInstance() const { return m_pTemplateInstance; }
    void SetTemplateInstance(gcUITemplateInstance* instance) { m_pTemplateInstance = instance; }
    gcUIDialogInstance* GetDialog() const { return m_pDialog; }
    // Sets this widget's pointer alone, not its children's. Without a dialog the hit tests report
    // no hit and BeginDrawMask takes the flat path.
    void SetDialog(gcUIDialogInstance* dialog) { m_pDialog = dialog; }
    // The dialog's interface layer, else the current one.
    gcUI* GetUI() const;
    // The template widget instance hosting this widget's template instance.
    gcUITemplateWidgetInstance* GetContainer() const;
    gcUIDialogInstance* GetContainingDialog() const;
    gcUIWidgetInstance* GetNeighbor(int direction) const;
    gcUIWidgetInstance* GetOuterMostFocusable() const;
    // Axis 0 horizontal, 1 vertical; null outside them.
    gcUIWidgetInstance* GetAnchor(int axis) const { return axis == 0 || axis == 1 ? m_pAnchors[axis] : nullptr; }
    // Stores the pointer without asking CanAnchorTo and without marking anything dirty; both are
    // up to the caller. An axis outside 0 and 1 is ignored.
    void SetAnchor(int axis, gcUIWidgetInstance* anchor) {
        if (axis == 0 || axis == 1) m_pAnchors[axis] = anchor;
    }
    // The bounds' size, zero when empty.
    mVec3 GetSize() const;
    // The live box in the widget's own space, empty after a sizing pass that found the widget
    // hidden. Drawing uses the copy in the draw state.
    const mBox& GetBounds() const { return m_bounds; }
    const gcDrawState& GetDrawState() const { return m_drawState; }

    // --- Flags ---
    unsigned int GetFlags() const { return m_nFlags; }
    bool IsVisible() const { return (m_nFlags & kVisible) != 0; }
    bool WantsVisible() const { return (m_nFlags & kWantsVisible) != 0; }
    bool IsEnabled() const { return (m_nFlags & kEnabled) != 0; }
    bool WantsEnable() const { return (m_nFlags & kWantsEnabled) != 0; }
    bool IsFocusable() const { return (m_nFlags & kFocusable) != 0; }
    bool IsFocused() const { return (m_nFlags & kFocused) != 0; }
    bool CapturesFocus() const { return (m_nFlags & kCapturesFocus) != 0; }
    bool IsMouseOver() const { return (m_nFlags & kMouseOver) != 0; }
    // Comes from the data's flags, not from this widget's flag word, so a widget without data does
    // not want the mouse.
    bool WantsMouse() const { return m_pData && (m_pData->m_nFlags & gcUIWidget::kWantsMouse) != 0; }
    bool ChildrenWantMouse() const { return (m_nFlags & kChildrenWantMouse) != 0; }
    bool IsDirtySize() const { return (m_nFlags & kDirtySize) != 0; }
    bool IsDirtyState() const { return (m_nFlags & kDirtyState) != 0; }
    bool IsDirtyChildrenSize() const { return (m_nFlags & kDirtyChildrenSize) != 0; }
    bool IsDirtyChildrenXform() const { return (m_nFlags & kDirtyChildrenXform) != 0; }
    bool IsDirtyChildrenState() const { return (m_nFlags & kDirtyChildrenState) != 0; }
    bool IsVisited() const { return (m_nFlags & kVisited) != 0; }
    bool IsLocalSizeModifiedX() const { return (m_nFlags & kLocalSizeModifiedX) != 0; }
    bool IsLocalSizeModifiedY() const { return (m_nFlags & kLocalSizeModifiedY) != 0; }
    bool CanFocus() const { return CanFocus(m_nFlags); }
    // All three bits are needed: 0x11, focusable and visible, fails, while 0x15 with enabled added
    // passes. Taking the word as an argument lets a caller test flags other than the current ones.
    static bool CanFocus(unsigned int flags) {
        return (flags & (kFocusable | kEnabled | kVisible)) == (kFocusable | kEnabled | kVisible);
    }
    bool CanUseMouse() const { return WantsMouse() && IsVisible() && IsEnabled(); }
    void SetWidgetFlag(int flags, bool on);

    // --- State changes ---
    bool Show(bool show, bool force);
    bool Enable(bool enable, bool force);
    bool Focus(bool focus);
    void SetFocusable(bool focusable);
    void CaptureFocus(bool capture);
    bool Confirm(const gcEventStackData& stack, unsigned int flags);
    bool Back(const gcEventStackData& stack, unsigned int flags);
    bool PlaySound(cHandleT<eSoundEffect> effect, cTimeValue start, int channel);
    void StopSound(bool immediate);
    const eSound2DHandle& GetSoundHandle() const { return m_sound; }
    int GetSoundChannel() const { return m_nSoundChannel; }

    // --- Dirty marking ---
    void SetDirtyState();
    void SetDirtyXform();
    void SetDirtySize();
    void SetDirtyXformSize() {
        SetDirtyXform();
        SetDirtySize();
    }
    bool UpdateLocalSize(mVec2& stored, const mVec2& size);

    // --- Passes ---
    void UpdateFocused(cTimeValue dt, const gcEventStackData& stack);
    void UpdateAppearance(cTimeValue dt, const gcEventStackData& stack);
    float SendRecursive(const Message& message, const gcEventParams& params, const gcEventStackData& stack);
    void UpdateSize(bool parentVisible);
    void UpdateAnchor();
    void UpdateAnchor(int axis);
    void UpdatePivot();
    void UpdateMouse(const mOCS& parentWorld, float opacity);
    // Call after UpdateSize, since the copied frame and bounds depend on the anchor offset and
    // pivot that pass works out.
    void UpdateState();
    void Draw(eDrawContext& dc, const eCamera& camera, const mOCS& parentWorld, float opacity);
    void RefTextures(eDrawContext& dc, bool on) const;
    bool CanAnchorTo(const gcUIWidgetInstance* target, int axis) const;

    // --- Transforms ---
    mOCS GetLocalToParent() const;
    mOCS GetLocalToAnchor() const;
    mOCS GetLocalToParentDraw() const;
    mOCS GetLocalToWorld() const;

    // --- Drawing helpers for the kinds ---
    void BeginDrawMask(eDrawContext& dc, const eCamera& camera, const mOCS& world, const mVec2& size,
                       eViewport* saved) const;
    void EndDrawMask(eDrawContext& dc, const eViewport& saved) const;
    static void CalcViewport(const eDrawContext& dc, const eCamera& camera, const mVec3& a, const mVec3& b,
                             eViewport* out);
    void SetSpriteRefTextures(const eSprite* sprite) const;
    float CalcSizeSource(gcUIWidget::gcSizeSource source, int axis, const mVec2& localSize, const eSprite* sprite,
                         const eGeom* geom) const;

    // --- Stream form ---
    using cBase::Read;
    void Write(cOutStream& out) const;
    // False when the stream ran short; the tree keeps what was read so far.
    bool Read(cInStream& in);

    // Members the animations and script actions change directly; callers mark dirty.
    mVec3 m_position{0.0f, 0.0f, 0.0f};
    mVec3 m_rotation{0.0f, 0.0f, 0.0f};
    mVec3 m_scale{1.0f, 1.0f, 1.0f};
    // Recomputed from the bounds by UpdatePivot unless m_nPivotOrigin is 0; a value set by hand
    // lasts only in that case.
    mVec3 m_pivot{0.0f, 0.0f, 0.0f};
    // Written by UpdateAnchor on x and z and added to m_position in the parent frame. Keeping it
    // apart leaves m_position as the distance from the anchored edge.
    mVec3 m_anchorOffset{0.0f, 0.0f, 0.0f};
    // The three draw members enter the drawing and pointer frames but not the layout frame, so
    // changing them moves the picture without moving siblings or growing the parent's bounds.
    mVec3 m_drawPositionOffset{0.0f, 0.0f, 0.0f};
    mVec3 m_drawRotationOffset{0.0f, 0.0f, 0.0f};
    // Multiplies m_scale component by component, so 1 leaves it alone.
    mVec3 m_drawScale{1.0f, 1.0f, 1.0f};
    // Multiplied down the tree: 0.5 inside a parent at 0.5 draws at 0.25. Exactly 0 ends both
    // drawing and the pointer pass for the whole branch.
    float m_fOpacity = 1.0f;
    // 0 leaves m_pivot untouched; any other value is handed to eSprite::CalcAnchoredOffset with
    // the bounds' size.
    unsigned char m_nPivotOrigin = 5;
    // By axis, which edge of this widget is lined up: 0 minimum, 1 centre, 2 maximum.
    unsigned char m_ownEdges[2] = {0, 0};
    // By axis, the edge of the anchor to line up with, in the same coding.
    unsigned char m_targetEdges[2] = {0, 0};

protected:
    void AssignWidgetInstance(const gcUIWidgetInstance& other);
    void ResetChildren(cMemPool* pool);
    // Sends a system message to this widget with itself as first participant.
    float SendSystem(int index, const gcEventStackData& stack, bool virtualSend = true);
    // The world frame of a child drawn inside this one.
    mBox m_bounds;
    gcDrawState m_drawState;

private:
    template <typename T>
    friend struct gcUIChildRing;
    void MarkAncestors(unsigned int bits);
    void TellDialog(unsigned int oldFlags);
    void UpdateMouseOver(const mOCS& world);
    bool UpdateMouseOverCheck(const mOCS& world) const;
    void ClearChildrenMouseOver();
    bool MouseIntersectsBounds(int pointer, const mBox& worldBox, const mOCS& world, bool record);

    cSubHandleT<gcUIWidget> m_handle;
    gcUIWidget* m_pData = nullptr;
    gcUITemplateInstance* m_pTemplateInstance = nullptr;
    gcUIDialogInstance* m_pDialog = nullptr;
    unsigned int m_nFlags = 0;
    gcUIWidgetInstance* m_pFirstChild = nullptr;
    // A widget on its own is a ring of one, so its links are not null; GetPrevSibling and
    // GetNextSibling turn the ring's ends into null.
    gcUIWidgetInstance* m_pPrev = this;
    gcUIWidgetInstance* m_pNext = this;
    eSound2DHandle m_sound;
    unsigned char m_nSoundChannel = 255;
    // Plain pointers by axis. UpdateAnchor reads through them, so an anchor has to be cleared
    // before its target is deleted.
    gcUIWidgetInstance* m_pAnchors[2] = {};
};
