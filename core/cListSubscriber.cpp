// List subscribers: the selection and scrolling rules, the rings sources keep and
// the notification walks over them.
#include "core/cListSubscriber.h"

#include <cstring>

#include "core/cReadBlock.h"

// Keeps a selected row and a window of visible rows in step with a source's list. The source owns
// a head pointer; linking ties a subscriber into the ring under it, and the Notify functions walk
// that ring, calling each handler they reach. The handlers adjust the item count first and then
// the rows, with -1 in both when there are no items. Members remember the address of the head
// variable, so it must stay in place until they have left the ring.
cDEFINE_TYPE(cListSubscriber, cBase, 391, "List Subscriber", nullptr, nullptr, 0, 0);

cListSubscriber::cListSubscriber(cBase* owner) : cBase(owner) {}

cListSubscriber::~cListSubscriber() {
    if (m_pRing) Unlink(*m_pRing, this);
}

cListSubscriber& cListSubscriber::operator=(const cListSubscriber& source) {
    cBase::operator=(source);
    m_bAttached = source.m_bAttached;
    m_nSelected = source.m_nSelected;
    m_nFirstVisible = source.m_nFirstVisible;
    m_nItems = source.m_nItems;
    m_nVisible = source.m_nVisible;
    return *this;
}

bool cListSubscriber::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

bool cListSubscriber::ReadWrapped(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    // The qualified name bypasses virtual dispatch: a subclass whose Read calls this function
    // would otherwise recurse.
    const bool read = cListSubscriber::Read(file, pool);
    return read && !block.IsDamaged();
}

// The buffer's size is not known here, so it must have room for the name and its terminator; a
// type without a name gives an empty string.
void cListSubscriber::GetName(char* out) const {
    if (!out) return;
    const cType* type = GetType();
    const char* name = type ? type->GetFriendlyName() : nullptr;
    if (!name) name = "";
    memcpy(out, name, strlen(name) + 1);
}

bool cListSubscriber::IsModifiable() const { return false; }

void cListSubscriber::Attach() { m_bAttached = true; }

void cListSubscriber::Detach() {
    // Without this attachment the state stays as it is. The number of visible rows survives either
    // way.
    if (!m_bAttached) return;
    m_nSelected = -1;
    m_nFirstVisible = -1;
    m_nItems = 0;
    m_bAttached = false;
}

void cListSubscriber::OnAdded(void*) {
    ++m_nItems;
    // Only the first item sets the rows; later additions just raise the count.
    if (m_nSelected < 0) {
        m_nSelected = 0;
        m_nFirstVisible = 0;
    }
}

void cListSubscriber::OnRemoved(void* item) {
    // An item the subscriber cannot place answers row -1, which counts as above
    // every row: the window and the selection move up with the count.
    const int row = GetIndex(item);
    // With 3 visible rows, first 2 and selection 3, removing row 1 of 5 gives first 1 and
    // selection 2, so the same item stays selected at the same place in the window.
    if (row < m_nFirstVisible) --m_nFirstVisible;
    // The count drops before Select, which clamps against it: removing selected row 4 of 5 asks
    // for row 4 and gets 3.
    --m_nItems;
    Select(row < m_nSelected ? m_nSelected - 1 : m_nSelected);
}

void cListSubscriber::OnCleared() {
    m_nSelected = -1;
    m_nFirstVisible = -1;
    m_nItems = 0;
}

void cListSubscriber::SetFirstVisible(int row) {
    if (m_nItems <= 0) {
        m_nFirstVisible = -1;
        return;
    }
    const int last = m_nItems - m_nVisible;
    // The lower clamp has to come second: 2 items in 4 rows make the upper limit -2, which then
    // becomes 0.
    if (row > last) row = last;
    if (row < 0) row = 0;
    m_nFirstVisible = row;
}

void cListSubscriber::Select(int row) {
    if (m_nItems <= 0) {
        m_nSelected = -1;
        m_nFirstVisible = -1;
        return;
    }
    if (row < 0) row = 0;
    if (row > m_nItems - 1) row = m_nItems - 1;
    m_nSelected = row;

    // Puts the selection on the window's bottom row: selection 7 with 3 visible rows gives first
    // 5, showing rows 5 to 7. Near the top the result is held at 0.
    auto endAtSelection = [this] {
        const int first = m_nSelected - m_nVisible + 1;
        m_nFirstVisible = first > 0 ? first : 0;
    };
    if (m_nSelected < m_nFirstVisible) {
        m_nFirstVisible = m_nSelected;
    } else if (m_nSelected >= m_nFirstVisible + m_nVisible) {
        endAtSelection();
    } else if (m_nItems - m_nFirstVisible < m_nVisible && m_nSelected - m_nVisible < m_nFirstVisible) {
        // The window runs past the list's end: pull it back so it shows as many
        // rows as there are, still ending at the selection.
        endAtSelection();
    }
}

// --- Rings ---------------------------------------------------------------------------------

bool cListSubscriber::Link(cListSubscriber*& head, cListSubscriber* subscriber) { return Link(head, subscriber, false); }

bool cListSubscriber::LinkAfterHead(cListSubscriber*& head, cListSubscriber* subscriber) {
    return Link(head, subscriber, true);
}

bool cListSubscriber::Link(cListSubscriber*& head, cListSubscriber* subscriber, bool afterHead) {
    // Linking a member again would cut the ring it is in.
    if (!subscriber || subscriber->m_pRing) return false;
    if (!head) {
        subscriber->m_pPrev = subscriber;
        subscriber->m_pNext = subscriber;
        head = subscriber;
    } else {
        // Between `before` and `after`: before the head is the ring's end.
        cListSubscriber* before = afterHead ? head : head->m_pPrev;
        // Read before the links change. In ring A, B, C with head A, appending goes between C and
        // A, while linking after the head goes between A and B; the head stays A in both cases.
        cListSubscriber* after = before->m_pNext;
        subscriber->m_pPrev = before;
        subscriber->m_pNext = after;
        before->m_pNext = subscriber;
        after->m_pPrev = subscriber;
    }
    subscriber->m_pRing = &head;
    return true;
}

bool cListSubscriber::Unlink(cListSubscriber*& head, cListSubscriber* subscriber, bool headToPrevious) {
    // Compares addresses, so the caller must pass the very head variable used for linking, not a
    // copy of its value.
    if (!subscriber || subscriber->m_pRing != &head) return false;
    if (subscriber->m_pNext == subscriber) {
        head = nullptr;
    } else {
        subscriber->m_pPrev->m_pNext = subscriber->m_pNext;
        subscriber->m_pNext->m_pPrev = subscriber->m_pPrev;
        if (head == subscriber) head = headToPrevious ? subscriber->m_pPrev : subscriber->m_pNext;
    }
    subscriber->m_pPrev = nullptr;
    subscriber->m_pNext = nullptr;
    // A null ring lets the subscriber be linked again and tells the destructor there is nothing to
    // leave.
    subscriber->m_pRing = nullptr;
    return true;
}

// Each Unlink moves the head on, and the last one nulls it, ending the loop. This relies on every
// member having been linked under this same variable.
void cListSubscriber::UnlinkAll(cListSubscriber*& head) {
    while (head) Unlink(head, head);
}

template <typename F>
void cListSubscriber::Walk(cListSubscriber*& head, F handler) {
    cListSubscriber* s = head;
    while (s) {
        // Taken before the handler runs, since Unlink nulls the links of a subscriber that leaves.
        // A sole member is its own next, which ends the walk after one call.
        cListSubscriber* next = s->m_pNext;
        handler(s);
        // The head is read again: a handler may have changed the ring.
        if (!next || next == s || next == head || !head) break;
        s = next;
    }
}

void cListSubscriber::NotifyAdd(cListSubscriber*& head, void* item) {
    Walk(head, [item](cListSubscriber* s) { s->OnAdded(item); });
}

void cListSubscriber::NotifyRemove(cListSubscriber*& head, void* item) {
    Walk(head, [item](cListSubscriber* s) { s->OnRemoved(item); });
}

// Members stay linked, so a source can refill its list with NotifyAdd, and the first item selects
// row 0 again.
void cListSubscriber::NotifyClear(cListSubscriber*& head) {
    Walk(head, [](cListSubscriber* s) { s->OnCleared(); });
}
