// The module ring and its three walks.
#include "platform/eEngine.h"

// Links module records into a circular, doubly linked list as they are constructed, and calls
// their functions by walking it once around from s_pFirst. A null function is skipped, and an
// empty ring counts as a successful start. The ring has no end marker, so each walk tests for the
// return to s_pFirst after the call.
eEngine::eInitializer* eEngine::s_pFirst = nullptr;

eEngine::eInitializer::eInitializer(const char* name, bool (*initialize)(), void (*uninitialize)(), void (*flip)(), bool)
    : m_name(name), m_pInitialize(initialize), m_pUninitialize(uninitialize), m_pFlip(flip) {
    if (!s_pFirst) {
        s_pFirst = this;
        m_pNext = m_pPrev = this;
        return;
    }
    // At the end of the ring, just before the first record.
    m_pNext = s_pFirst;
    m_pPrev = s_pFirst->m_pPrev;
    m_pPrev->m_pNext = this;
    s_pFirst->m_pPrev = this;
}

eEngine::eInitializer::~eInitializer() {
    if (s_pFirst == this) s_pFirst = m_pNext;
    if (m_pPrev) m_pPrev->m_pNext = m_pNext;
    if (m_pNext) m_pNext->m_pPrev = m_pPrev;
    m_pNext = m_pPrev = nullptr;
    if (s_pFirst == this) s_pFirst = nullptr;  // it was alone
}

bool eEngine::Initialize() {
    eInitializer* record = s_pFirst;
    if (!record) return true;
    do {
        if (record->m_pInitialize && !record->m_pInitialize()) return false;
        record = record->m_pNext;
    } while (record != s_pFirst);
    return true;
}

// Goes forward like Initialize, not in reverse, and reaches every record, even those Initialize
// never got to after a failure.
void eEngine::Uninitialize() {
    eInitializer* record = s_pFirst;
    if (!record) return;
    do {
        if (record->m_pUninitialize) record->m_pUninitialize();
        record = record->m_pNext;
    } while (record != s_pFirst);
}

void eEngine::Flip() {
    eInitializer* record = s_pFirst;
    if (!record) return;
    do {
        if (record->m_pFlip) record->m_pFlip();
        record = record->m_pNext;
    } while (record != s_pFirst);
}
