// Widget data: a node of a template's widget tree with its identity inside the
// template, its handlers, neighbours, anchors and the transform the live widget
// starts from. The kinds of widget derive from it.
#pragma once
#include "core/cBaseArray.h"
#include "core/cEnumeration.h"
#include "core/cNamed.h"
#include "core/cSubHandle.h"
#include "math/mVec.h"

class cType;
class gcMessageHandler;
class gcUITemplate;

class gcUIWidget : public cNamed {
    cDECLARE_TYPE(gcUIWidget)

    using Message = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;

    // The sub-handle that always names a template's root widget.
    static constexpr unsigned int kRootHandle = 0x7FFFFFFFu;
    static constexpr unsigned int kVersion = 7;

    enum gcFlags : unsigned int {
        kEnabled = 0x1,
        kVisible = 0x2,
        kFocusable = 0x4,
        kWantsMouse = 0x8,
        kTakesChildConfirm = 0x10,
        kTakesChildBack = 0x20,
    };
    enum gcUINeighbor : int { kLeft = 0, kRight = 1, kUp = 2, kDown = 3, kNumNeighbors = 4 };
    enum gcSizeSource : int { kSizeOwn = 0, kSizeSafe = 1, kSizeViewport = 2, kSizeParent = 3, kSizeContent = 4 };

    explicit gcUIWidget(cBase* owner);
    // Deletes the children and leaves the template's table.
    ~gcUIWidget() override;

    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // The virtual interface added here.
    // The class of live widget that shows this data.
    virtual const cType* GetInstanceType() const = 0;
    virtual bool HasUpdateFocused() const;
    virtual bool HasUpdateAppearance() const;

    // Tree.
    void AddWidget(gcUIWidget* child);
    void Detach();
    void DeleteAllChildren();
    int GetNumChildren() const;
    gcUIWidget* GetParent() const;
    gcUIWidget* GetFirstChild() const { return m_pFirstChild; }
    // Null at the end of the parent's ring.
    gcUIWidget* GetNextSibling() const;
    gcUITemplate* GetTemplate() const { return m_pTemplate; }
    void SetTemplate(gcUITemplate* t) { m_pTemplate = t; }

    // Anchors: null, the parent or a sibling whose anchor chain on that axis does
    // not come back here.
    bool CanAnchorTo(const gcUIWidget* target, int axis) const;
    void ValidateAnchors();
    void ValidateAnchorWidget(int axis);

    bool ProcessesMessage(const Message& message) const;
    bool IsVisible() const { return (m_nFlags & kVisible) != 0; }
    bool IsEnabled() const { return (m_nFlags & kEnabled) != 0; }
    // 0.0 and -1.0 to -4.0 name the sources 0 to 4; any other value is an own size.
    static gcSizeSource SizeToSizeSource(float value);

    cSubHandleT<gcUIWidget> GetHandle() const { return m_handle; }
    void SetHandle(cSubHandleT<gcUIWidget> handle) { m_handle = handle; }
    const cBaseArrayT<gcMessageHandler>& GetHandlers() const { return m_handlers; }
    cBaseArrayT<gcMessageHandler>& GetHandlers() { return m_handlers; }
    // The first handler for the message, or null.
    const gcMessageHandler* FindHandler(const Message& message) const;

    gcUIWidget& operator=(const gcUIWidget& other);

    unsigned int m_nFlags = kEnabled | kVisible;
    cSubHandleT<gcUIWidget> m_neighbors[kNumNeighbors];
    cSubHandleT<gcUIWidget> m_anchors[2];
    unsigned char m_ownEdges[2] = {0, 0};
    unsigned char m_targetEdges[2] = {0, 0};
    unsigned char m_nPivotOrigin = 5;
    mVec3 m_position{0.0f, 0.0f, 0.0f};
    mVec3 m_rotation{0.0f, 0.0f, 0.0f};
    mVec3 m_scale{1.0f, 1.0f, 1.0f};
    mVec3 m_pivot{0.0f, 0.0f, 0.0f};
    float m_fOpacity = 1.0f;

protected:
    // The widget part of a kind's copy operator.
    void AssignWidget(const gcUIWidget& other) { *this = other; }

private:
    template <typename T>
    friend struct gcUIChildRing;
    void AddWidgetDeep(gcUIWidget* w);

    gcUITemplate* m_pTemplate = nullptr;
    cSubHandleT<gcUIWidget> m_handle;
    gcUIWidget* m_pFirstChild = nullptr;
    gcUIWidget* m_pPrev = this;
    gcUIWidget* m_pNext = this;
    cBaseArrayT<gcMessageHandler> m_handlers;
};
