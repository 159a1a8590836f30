// First-fit range allocator over memory it never reads or writes: tags in address
// order, free tags in the order they became free, spare records in an unused ring.
#include "core/cRemoteAllocator.h"

#include "core/cAlign.h"

uintptr_t cRemoteAllocator::cTag::GetAddr() const {
    return cAlignAddr(m_address, m_alignment);
}

cRemoteAllocator::cRemoteAllocator(const char* name, int tagCount, cTag* tags, bool option)
    : m_tagCount(tags ? tagCount : 0), m_tags(tags), m_option(option) {
    // The tag array may not be constructed yet (the template's inline array), so it is
    // only touched by Reset.
    int n = 0;
    if (name) {
        for (; n < (int)sizeof(m_name) - 1 && name[n]; ++n) m_name[n] = name[n];
    }
    m_name[n] = 0;
}

void cRemoteAllocator::LinkAppend(cTag*& head, cTag* tag) {
    if (!head) {
        head = tag;
        tag->m_prevFree = tag->m_nextFree = tag;
        return;
    }
    cTag* last = head->m_prevFree;
    tag->m_prevFree = last;
    tag->m_nextFree = head;
    last->m_nextFree = tag;
    head->m_prevFree = tag;
}

void cRemoteAllocator::LinkRemove(cTag*& head, cTag* tag) {
    if (tag->m_nextFree == tag) {
        head = nullptr;
    } else {
        tag->m_prevFree->m_nextFree = tag->m_nextFree;
        tag->m_nextFree->m_prevFree = tag->m_prevFree;
        if (head == tag) head = tag->m_nextFree;
    }
    tag->m_prevFree = tag->m_nextFree = nullptr;
}

void cRemoteAllocator::AddressRemove(cTag* tag) {
    if (tag->m_next == tag) {
        m_addressRing = nullptr;
    } else {
        tag->m_prev->m_next = tag->m_next;
        tag->m_next->m_prev = tag->m_prev;
        if (m_addressRing == tag) m_addressRing = tag->m_next;
    }
    tag->m_prev = tag->m_next = nullptr;
}

void cRemoteAllocator::Retire(cTag* tag) {
    *tag = cTag();
    LinkAppend(m_unusedRing, tag);
}

cRemoteAllocator::cTag* cRemoteAllocator::GetUnusedTag() {
    cTag* tag = m_unusedRing;
    if (tag) LinkRemove(m_unusedRing, tag);
    return tag;
}

cRemoteAllocator::cTag* cRemoteAllocator::Reset(uintptr_t base, unsigned int size, unsigned int alignment) {
    // Larger ranges would not survive the size word.
    if (size > kMaxSize) size = kMaxSize;
    m_addressRing = m_freeRing = m_unusedRing = nullptr;
    m_allocatedBytes = 0;
    m_baseAddress = base;
    m_defaultAlignment = alignment ? alignment : 1;
    m_totalSize = cAlign(size, m_defaultAlignment);

    for (int i = 0; i < m_tagCount; ++i) Retire(&m_tags[i]);

    cTag* tag = GetUnusedTag();
    if (!tag) return nullptr;
    tag->m_address = base;
    tag->SetSize(size, true);
    tag->m_prev = tag->m_next = tag;
    m_addressRing = tag;
    LinkAppend(m_freeRing, tag);
    return tag;
}

cRemoteAllocator::cTag* cRemoteAllocator::Allocate(unsigned int size, unsigned int alignment) {
    if (size == 0 || !m_freeRing) return nullptr;
    if (alignment == 0) alignment = m_defaultAlignment;

    cTag* t = m_freeRing;
    do {
        // Worked out wide so that a huge request cannot wrap into a small one.
        uint64_t need = (uint64_t)size + (cAlignAddr(t->m_address, alignment) - t->m_address);
        uint64_t have = t->GetSize();
        if (have == need) {
            LinkRemove(m_freeRing, t);
            t->m_alignment = alignment;
            t->SetSize((unsigned int)need, false);
            m_allocatedBytes += (unsigned int)need;
            return t;
        }
        if (have > need) {
            cTag* n = GetUnusedTag();
            if (!n) return nullptr;
            n->m_address = t->m_address;
            n->m_alignment = alignment;
            n->SetSize((unsigned int)need, false);
            n->m_next = t;
            n->m_prev = t->m_prev;
            t->m_prev->m_next = n;
            t->m_prev = n;
            if (m_addressRing == t) m_addressRing = n;
            t->m_address += need;
            t->SetSize((unsigned int)(have - need), true);
            m_allocatedBytes += (unsigned int)need;
            return n;
        }
        t = t->m_nextFree;
    } while (t != m_freeRing);
    return nullptr;
}

void cRemoteAllocator::Free(cTag* tag) {
    // A spare record (cleared) or a tag already free is left alone: relinking it would
    // put it into the free ring twice.
    if (!tag || tag->m_sizeWord == 0 || tag->IsFree()) return;
    unsigned int size = tag->GetSize();

    // The address tests keep the ring's last tag from merging with its first.
    cTag* prev = tag->m_prev;
    if (prev->IsFree() && prev->m_address < tag->m_address) {
        tag->m_address = prev->m_address;
        tag->SetSize(tag->GetSize() + prev->GetSize(), false);
        AddressRemove(prev);
        LinkRemove(m_freeRing, prev);
        Retire(prev);
    }
    cTag* next = tag->m_next;
    if (next->IsFree() && next->m_address > tag->m_address) {
        tag->SetSize(tag->GetSize() + next->GetSize(), false);
        AddressRemove(next);
        LinkRemove(m_freeRing, next);
        Retire(next);
    }

    m_allocatedBytes -= size;
    tag->SetSize(tag->GetSize(), true);
    LinkAppend(m_freeRing, tag);
}
