// The collision references of rooms, read here where their classes are known.
#include "collision/eCollisionMask.h"
#include "collision/eSurfaceProperty.h"
#include "core/cBlockReaders.h"
#include "scene/eRoom.h"

void eRoom::ReadSurfaces(cReadBlock& block, unsigned int version) {
    block.Read(m_collisionMasks);
    if (version >= 10)
        block.Read(m_surfaceProperties);
    else
        m_surfaceProperties.RemoveAll();
}
