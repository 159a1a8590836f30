// The console's engine configuration block: the nested base block, then the switches.
#include "platform/eConfigWii.h"

#include "core/cReadBlock.h"

// Adds this platform's switches to the base configuration when copying and loading. Read opens an
// outer block, lets eConfigBase::Read consume the block nested inside it, then takes its own
// fields by position.
cDEFINE_TYPE(eConfigWii, eConfigBase, 6, "Engine Config (wii)", nullptr, nullptr, 4, 0);

eConfigWii::eConfigWii(cBase* owner) : eConfigBase(owner) {}

eConfigWii::~eConfigWii() {}

eConfigWii& eConfigWii::operator=(const eConfigWii& s) {
    eConfigBase::operator=(s);
    bClassicController = s.bClassicController;
    nMaxControllers = s.nMaxControllers;
    bCropMovies = s.bCropMovies;
    bSidewaysRemote = s.bSidewaysRemote;
    bSafetyScreenExtra = s.bSafetyScreenExtra;
    return *this;
}

void eConfigWii::AssignCopy(const cBase* source) {
    if (const eConfigWii* other = dcast<const eConfigWii*>(source)) *this = *other;
}

bool eConfigWii::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    const unsigned int version = block.GetVersion();
    // The base read runs only for an accepted version. Once it succeeds, the base fields and
    // update rate are already applied, even if the switches below turn out damaged.
    if (version < 1 || version > 3 || !eConfigBase::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(bClassicController);
    block.Read(nMaxControllers);
    block.Read(bCropMovies);
    if (version >= 2) block.Read(bSidewaysRemote);
    if (version >= 3) block.Read(bSafetyScreenExtra);
    return !block.IsDamaged();
}
