// The audio references of room data, read here where their classes are known: the
// scene's room data reader hook, installed before the program's entry point.
#include "audio/eSoundDSP.h"
#include "audio/eSoundEffect.h"
#include "core/cBlockReaders.h"
#include "scene/eSceneHooks.h"

namespace {

void ReadRoomReferences(cReadBlock& block, unsigned int version, cArray<cHandleT<eSoundDSP>>* dsps,
                        cHandleT<eSoundEffect>* ambience) {
    if (version >= 2)
        block.Read(*dsps);
    else
        dsps->RemoveAll();
    if (version >= 3)
        ambience->Read(block);
    else
        *ambience = cHandleT<eSoundEffect>();
}

struct eRoomReferencesReaderInstall {
    eRoomReferencesReaderInstall() { eSceneHooks::s_readRoomReferences = &ReadRoomReferences; }
};
const eRoomReferencesReaderInstall s_roomReferencesReaderInstall;

}  // namespace
