// The collision references of rooms, read here where their classes are known: the
// scene's room reader hook, installed before the program's entry point.
#include "collision/eCollisionMask.h"
#include "collision/eSurfaceProperty.h"
#include "core/cBlockReaders.h"
#include "scene/eGeom.h"
#include "scene/eSceneHooks.h"

namespace {

void ReadRoomSurfaces(cReadBlock& block, unsigned int version, cArray<cHandleT<eCollisionMask>>* masks,
                      cArray<eSurfacePropertyHandle>* surfaces) {
    block.Read(*masks);
    if (version >= 10)
        block.Read(*surfaces);
    else
        surfaces->RemoveAll();
}

struct eRoomSurfacesReaderInstall {
    eRoomSurfacesReaderInstall() { eSceneHooks::s_readRoomSurfaces = &ReadRoomSurfaces; }
};
const eRoomSurfacesReaderInstall s_roomSurfacesReaderInstall;

}  // namespace
