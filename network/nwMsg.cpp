// The message registry and the scratch buffer of a dispatch.
#include "network/nwMsg.h"

namespace {
// Keeps the message types in one fixed table indexed by type id, and hands out scratch memory for
// the messages of a dispatch. Registration fills an entry, and Find later returns it only when it
// has an id and a factory.
nwMsgType g_msgTypes[nwMsgType::kMaxTypes];
}

nwMsgType* nwMsgType::s_types = g_msgTypes;
bool nwMsgType::s_bInitialized = false;
nwMsgType* nwMsg::s_pType = nullptr;

void* nwMsgBuffer::Malloc(unsigned long size, int alignment) {
    if (alignment < 4) alignment = 4;
    // The mask rounds the used count up, so the alignment must be a power of two: 5 used bytes
    // with alignment 8 give a start of 8.
    const unsigned long start = (static_cast<unsigned long>(m_nUsed) + static_cast<unsigned long>(alignment) - 1) &
                                ~(static_cast<unsigned long>(alignment) - 1);
    // Comparing with the room left keeps a huge size from wrapping the sum; a refusal leaves the
    // used count unchanged.
    if (start > kSize || size > kSize - start) return nullptr;
    m_nUsed = static_cast<int>(start + size);
    return m_buffer + start;
}

nwMsgType* nwMsgType::InitializeType(unsigned char id, unsigned char flag, const char* name, nwFactory factory) {
    if (!s_bInitialized) {
        for (int i = 0; i < kMaxTypes; ++i) s_types[i].Initialize(0, 0, nullptr, nullptr);
        s_bInitialized = true;
    }
    if (id >= kMaxTypes) return nullptr;
    nwMsgType* entry = &s_types[id];
    // The first registration of an id wins; id 0 stays empty.
    if (entry->m_nId != id) entry->Initialize(id, flag, name, factory);
    return entry;
}

void nwMsgType::Initialize(unsigned char id, unsigned char flag, const char* name, nwFactory factory) {
    m_nId = id;
    m_nFlag = flag;
    m_pName = name;
    m_factory = factory;
}

const nwMsgType* nwMsgType::Find(unsigned int id) {
    if (!s_bInitialized || id >= kMaxTypes || s_types[id].m_nId == 0 || !s_types[id].m_factory) return nullptr;
    return &s_types[id];
}

const nwMsgType* nwMsg::Type() {
    if (!s_pType) s_pType = nwMsgType::InitializeType(0, 0, "nwMsg", nullptr);
    return s_pType;
}
