// The save region lies at the fixed physical address 0x00700000 (cached 0x80700000).
#include "core/cSaveRegion.h"

#include <cstring>

#include "sdk/os.h"

unsigned char cSaveRegion::s_resetSaveRegion[cSaveRegion::kSize];

namespace {
unsigned char* Region() { return static_cast<unsigned char*>(OSPhysicalToCached(0x00700000)); }
}

void cSaveRegion::HandleRestoreSaveRegion() { memcpy(s_resetSaveRegion, Region(), kSize); }

void cSaveRegion::HandleSaveSaveRegion() {
    unsigned char* region = Region();
    memcpy(region, s_resetSaveRegion, kSize);
    OSSetSaveRegion(region, region + kSize);
}
