// Widget data: the version-7 block, the tree of children, anchors and their
// validation against the template, and the handler lookups.
#include "ui/gcUIWidget.h"

#include <cmath>

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "game/gcGameGlobals.h"
#include "math/mBlockForms.h"
#include "script/gcMessageHandler.h"
#include "script/gcStateInfo.h"
#include "ui/gcUIChildRing.h"
#include "ui/gcUITemplate.h"

// Abstract: data names only its kinds.
cDEFINE_TYPE_NO_FACTORY(gcUIWidget, cNamed, 132, "UI Widget", nullptr, nullptr, 0, 0);

// The template is the owner itself when the owner is one, otherwise the nearest template above it,
// and null for a widget made without an owner. The ring pointers start on the widget itself, so it
// is a ring of one until a parent links it.
gcUIWidget::gcUIWidget(cBase* owner) : cNamed(owner), m_handlers(this) {
    m_pTemplate = static_cast<gcUITemplate*>(owner ? (owner->IsA(gcUITemplate::Type()) ? owner
                                                      : owner->GetFirstOwner(gcUITemplate::Type()))
                                                   : nullptr);
}

// The children go first, while this widget still has its place in the tree and its template
// pointer; each child's own destructor detaches it from here.
gcUIWidget::~gcUIWidget() {
    DeleteAllChildren();
    Detach();
}

// The comparison is exact: -3.0 gives kSizeParent, while -2.5, -5.0 and 120.0 all fall through to
// kSizeOwn.
gcUIWidget::gcSizeSource gcUIWidget::SizeToSizeSource(float value) {
    if (value == -1.0f) return kSizeSafe;
    if (value == -2.0f) return kSizeViewport;
    if (value == -3.0f) return kSizeParent;
    if (value == -4.0f) return kSizeContent;
    return kSizeOwn;
}

bool gcUIWidget::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    // The version is tested before the base reads anything. On a mismatch the rest of the block is
    // skipped, and the existing children and fields are left as they were.
    if (block.GetVersion() != kVersion || !cNamed::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // From here on the old contents are being replaced, so a later failure leaves the widget
    // partly read.
    DeleteAllChildren();
    block.Read(m_nFlags);
    unsigned int handle = 0;
    block.Read(handle);
    m_handle = cSubHandleT<gcUIWidget>(handle);
    m_handlers.Read(block);
    for (cSubHandleT<gcUIWidget>& n : m_neighbors) n.Read(block);
    for (cSubHandleT<gcUIWidget>& a : m_anchors) a.Read(block);
    block.Read(2, m_ownEdges);
    block.Read(2, m_targetEdges);
    block.Read(m_nPivotOrigin);
    block.Read(m_position);
    block.Read(m_rotation);
    block.Read(m_scale);
    block.Read(m_pivot);
    block.Read(m_fOpacity);
    // Each child record is at least its type id.
    int count = 0;
    if (!block.ReadCount(count, 4)) return false;
    for (int i = 0; i < count && !block.IsDamaged(); ++i) {
        gcUIWidget* child = nullptr;
        block.ReadBase(pool, m_pTemplate, child);
        if (child) AddWidget(child);
    }
    if (block.IsDamaged()) return false;
    // Registration comes last, once the handle and the whole subtree have been read without
    // damage.
    if (m_pTemplate) m_pTemplate->AddWidget(this);
    return true;
}

void gcUIWidget::Reset(cMemPool* pool, bool) {
    // A widget with children is forced to pivot origin 0 and keeps its pivot vector. One without
    // children keeps its origin, and any origin but 0 clears the vector, so a pivot of its own
    // survives only with origin 0.
    if (m_pFirstChild)
        m_nPivotOrigin = 0;
    else if (m_nPivotOrigin != 0)
        m_pivot.Zero();
    ValidateAnchors();
    for (gcUIWidget* c = m_pFirstChild; c; c = c->GetNextSibling()) c->Reset(pool, true);
}

void gcUIWidget::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                 unsigned int options) {
    cNamed::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_handlers.GetSize(); ++i) cVisitReference(m_handlers.Get(i), mask, this, callback, user, options);
    for (gcUIWidget* c = m_pFirstChild; c; c = c->GetNextSibling()) cVisitReference(c, mask, this, callback, user, options);
}

// True when a non-empty handler answers system message 27. The live widget stores the answer as a
// flag when it is reset, so its update pass does not search the handlers.
bool gcUIWidget::HasUpdateFocused() const {
    return ProcessesMessage(gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(27)));
}

bool gcUIWidget::HasUpdateAppearance() const {
    return ProcessesMessage(gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(26)));
}

// The first match wins even if that handler is empty; ProcessesMessage passes over empty ones and
// looks further.
const gcMessageHandler* gcUIWidget::FindHandler(const Message& message) const {
    for (int i = 0; i < m_handlers.GetSize(); ++i) {
        const gcMessageHandler* h = m_handlers.Get(i);
        if (h && h->Answers(message)) return h;
    }
    return nullptr;
}

bool gcUIWidget::ProcessesMessage(const Message& message) const {
    for (int i = 0; i < m_handlers.GetSize(); ++i) {
        const gcMessageHandler* h = m_handlers.Get(i);
        if (h && h->Answers(message) && !h->IsEmpty()) return true;
    }
    return false;
}

// --- Tree ------------------------------------------------------------------------------------

gcUIWidget* gcUIWidget::GetParent() const { return dcast<gcUIWidget*>(GetOwner()); }

using gcUIWidgetRing = gcUIChildRing<gcUIWidget>;

gcUIWidget* gcUIWidget::GetNextSibling() const { return gcUIWidgetRing::Next(GetParent(), this); }

int gcUIWidget::GetNumChildren() const { return gcUIWidgetRing::Count(this); }

void gcUIWidget::AddWidget(gcUIWidget* child) {
    // A child already owned by this widget is taken to be linked, so a new child must come with
    // another owner, such as the template, or it would never enter the ring.
    if (!child || child == this || child->GetParent() == this) return;
    // Unlinking has to precede SetOwner, because the old parent is found through the owner.
    gcUIWidgetRing::Unlink(child->GetParent(), child);
    child->SetOwner(this);
    gcUIWidgetRing::Insert(this, child, nullptr);
    // The child and all below it belong to this widget's template from now on.
    if (m_pTemplate) {
        gcUIWidget* stack[64];
        int depth = 0;
        stack[depth++] = child;
        while (depth > 0) {
            // Depth-first walk without recursion. Popping frees a slot, so a child with 70
            // children of its own puts 64 on the stack and hands the other 6 to AddWidgetDeep.
            gcUIWidget* w = stack[--depth];
            if (w->m_pTemplate != m_pTemplate) {
                // The old template drops the widget before the pointer changes; afterwards it
                // could no longer be reached from here.
                if (w->m_pTemplate) w->m_pTemplate->RemoveWidget(w);
                w->m_pTemplate = m_pTemplate;
            }
            // Runs even when the template did not change, so the template can be given the same
            // widget again.
            m_pTemplate->AddWidget(w);
            for (gcUIWidget* c = w->m_pFirstChild; c; c = c->GetNextSibling()) {
                if (depth < 64)
                    stack[depth++] = c;
                else
                    AddWidgetDeep(c);
            }
        }
    }
}

// Takes the same steps as the loop in AddWidget, which calls it with m_pTemplate set; it does not
// test for null.
void gcUIWidget::AddWidgetDeep(gcUIWidget* w) {
    // Deep trees past the walk's stack: plain recursion for the rest.
    if (w->m_pTemplate != m_pTemplate) {
        if (w->m_pTemplate) w->m_pTemplate->RemoveWidget(w);
        w->m_pTemplate = m_pTemplate;
    }
    m_pTemplate->AddWidget(w);
    for (gcUIWidget* c = w->m_pFirstChild; c; c = c->GetNextSibling()) AddWidgetDeep(c);
}

void gcUIWidget::Detach() {
    gcUIWidgetRing::Unlink(GetParent(), this);
    // An owner that is not a widget, such as the template above a root, gives a null parent and is
    // left in place.
    if (GetParent()) SetOwner(nullptr);
    if (m_pTemplate) m_pTemplate->RemoveWidget(this);
}

// The loop ends because each deleted child detaches itself in its destructor, which moves
// m_pFirstChild on.
void gcUIWidget::DeleteAllChildren() {
    while (gcUIWidget* c = m_pFirstChild) delete c;
}

// --- Anchors ---------------------------------------------------------------------------------

bool gcUIWidget::CanAnchorTo(const gcUIWidget* target, int axis) const {
    // There are two axes, 0 and 1. For any other number the sole answer is that no anchor is
    // allowed.
    if (axis < 0 || axis > 1) return target == nullptr;
    // The lambda yields the next link of the anchor chain on this axis, resolved from handles
    // through the template. Without a template each chain ends at once.
    return gcUIAnchorAllowed(this, target, [&](const gcUIWidget* w) -> const gcUIWidget* {
        return m_pTemplate ? m_pTemplate->GetSubObject(w->m_anchors[axis], 0) : nullptr;
    });
}

void gcUIWidget::ValidateAnchorWidget(int axis) {
    const gcUIWidget* target = m_pTemplate ? m_pTemplate->GetSubObject(m_anchors[axis], 0) : nullptr;
    // A handle that no longer resolves is emptied just like one that is not allowed.
    if (!target || !CanAnchorTo(target, axis)) m_anchors[axis].Empty();
}

void gcUIWidget::ValidateAnchors() {
    ValidateAnchorWidget(0);
    ValidateAnchorWidget(1);
}

// --- Copies ----------------------------------------------------------------------------------

gcUIWidget& gcUIWidget::operator=(const gcUIWidget& other) {
    // Without this test a self-assignment would delete the children it is about to copy.
    if (&other == this) return *this;
    DeleteAllChildren();
    cNamed::operator=(other);
    m_nFlags = other.m_nFlags;
    m_handlers = other.m_handlers;
    m_nPivotOrigin = other.m_nPivotOrigin;
    m_position = other.m_position;
    m_rotation = other.m_rotation;
    m_scale = other.m_scale;
    m_pivot = other.m_pivot;
    m_fOpacity = other.m_fOpacity;
    for (int i = 0; i < 2; ++i) {
        m_anchors[i] = other.m_anchors[i];
        m_ownEdges[i] = other.m_ownEdges[i];
        m_targetEdges[i] = other.m_targetEdges[i];
    }
    for (int i = 0; i < kNumNeighbors; ++i) m_neighbors[i] = other.m_neighbors[i];
    // The handle is the identity inside a template. A copy within the same template keeps its own,
    // so two widgets do not share one; a copy into another template takes the source's handle and
    // registers under it.
    if (m_pTemplate != other.m_pTemplate && !other.m_handle.IsNull()) {
        m_handle = other.m_handle;
        if (m_pTemplate) m_pTemplate->AddWidget(this);
    } else if (m_pTemplate == nullptr) {
        m_handle = other.m_handle;
    }
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    // The copies are made under the template and then linked by AddWidget, in the source's order.
    for (const gcUIWidget* c = other.m_pFirstChild; c; c = c->GetNextSibling())
        if (gcUIWidget* copy = static_cast<gcUIWidget*>(c->Copy(pool, m_pTemplate))) AddWidget(copy);
    return *this;
}
