// The map's object requests in bit streams.
#include "game/gcMap.h"

#include "core/cStream.h"
#include "core/cType.h"

void gcMap::cObjectLoad::Write(cOutStream& out) const {
    out.Write(m_pType ? m_pType->GetTypeId() : 0u, 32, true);
    out.Write(m_guid);
    out.Write(m_nReferenceMask, 32, true);
}

void gcMap::cObjectLoad::Read(cInStream& in) {
    unsigned int id = 0;
    in.Read(id, 32, true);
    m_pType = cType::GetTypeFromId(id);
    m_pObject = nullptr;
    in.Read(m_guid);
    unsigned int mask = 0;
    in.Read(mask, 32, true);
    m_nReferenceMask = mask;
}
