// The audio references of room data, read here where their classes are known.
#include "audio/eSoundDSP.h"
#include "audio/eSoundEffect.h"
#include "core/cBlockReaders.h"
#include "scene/eRoom.h"

void eRoomData::ReadReferences(cReadBlock& block, unsigned int version) {
    if (version >= 2)
        block.Read(m_dsps);
    else
        m_dsps.RemoveAll();
    if (version >= 3)
        m_ambience.Read(block);
    else
        m_ambience = cHandleT<eSoundEffect>();
}
