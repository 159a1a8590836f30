// The two per-frame display lists: bump allocation of command blocks in the list
// of this frame while the graphics processor runs the list of the frame before.
#include "platform/eDisplayList.h"

#include <cstring>

#include "core/cAlign.h"
#include "platform/eConfigBase.h"
#include "platform/eEngine.h"

eDisplayList eDisplayList::s_displayList[2];
eDisplayList* eDisplayList::s_pCurDisplayList = &eDisplayList::s_displayList[0];
cStaticMemPool eDisplayList::s_pool("Dynamic Display List", 0, 1);

namespace {

const bool s_displayListModule = eEngine::SetModuleFunctions(
    eEngine::kDisplayList, {&eDisplayList::Initialize, &eDisplayList::Uninitialize, &eDisplayList::Flip});

// Half the configured size plus slack, per list; kept while the lists exist.
unsigned int s_nHalfSize = 0;

unsigned int HalfSize() {
    // The configuration is data: a negative size counts as none.
    const eConfigBase* config = eConfigBase::s_pInstance;
    const int total = config ? config->nDynamicDisplayListSize : 0x400000;
    return static_cast<unsigned int>(total > 0 ? total / 2 : 0) + 512u;
}

}  // namespace

bool eDisplayList::Initialize() {
    (void)s_displayListModule;
    if (s_pool.GetAllocator()->GetStart()) Uninitialize();
    s_nHalfSize = HalfSize();
    s_pool.GetAllocator()->AllocPoolMemory(s_nHalfSize * 2 + 1024, nullptr);
    s_displayList[0].InitializeList();
    s_displayList[1].InitializeList();
    s_pCurDisplayList = &s_displayList[0];
    return true;
}

void eDisplayList::InitializeList() {
    const unsigned int size = cAlign32(s_nHalfSize);
    m_pBegin = static_cast<unsigned char*>(s_pool.GetAllocator()->Malloc(size, 32, __FILE__, __LINE__));
    m_pCursor = m_pBegin;
    m_nSize = m_pBegin ? static_cast<int>(size) : 0;
}

void eDisplayList::UninitializeList() {
    if (m_pBegin) s_pool.GetAllocator()->Free(m_pBegin);
    m_pBegin = nullptr;
    // Nothing can be reserved in a list without a buffer.
    m_pCursor = nullptr;
    m_nSize = 0;
}

void eDisplayList::Uninitialize() {
    s_displayList[0].UninitializeList();
    s_displayList[1].UninitializeList();
    s_pool.GetAllocator()->FreePoolMemory();
}

void eDisplayList::Flip() {
    s_pCurDisplayList = s_pCurDisplayList == &s_displayList[0] ? &s_displayList[1] : &s_displayList[0];
    s_pCurDisplayList->m_pCursor = s_pCurDisplayList->m_pBegin;
}

unsigned char* eDisplayList::AllocateVertices(int primitive, int format, int count, unsigned char** block) {
    if (block) *block = nullptr;
    if (count < 0 || count > kMaxVertices || !m_pBegin) return nullptr;
    const int used = GetDisplayListSize(count);
    const int padded = GetPaddedSize(count);
    // The block must end strictly before the end of the buffer.
    if (padded >= static_cast<int>(m_pBegin + m_nSize - m_pCursor)) return nullptr;

    unsigned char* b = m_pCursor;
    b[0] = 0;  // no-operation
    b[1] = static_cast<unsigned char>(primitive | format);
    b[2] = static_cast<unsigned char>(count >> 8);
    b[3] = static_cast<unsigned char>(count);
    std::memset(b + used, 0, static_cast<size_t>(padded - used));
    m_pCursor += padded;
    if (block) *block = b;
    return b + 4;
}
